/* Preloaded into qemu-user by .ci/release.sh: once qemu and its libraries
 * (libfaketime among them) are loaded, and before qemu's main runs, the
 * process moves into the folder PAL256_ROOT names and makes it its root.
 * The program qemu then runs sees nothing but that folder. Listed first in
 * LD_PRELOAD, so that its constructor runs after the other libraries'. */
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void enter_root(void) {
  const char *root = getenv("PAL256_ROOT");
  if (root == NULL || chdir(root) != 0 || chroot(".") != 0) {
    _exit(125);
  }
}
