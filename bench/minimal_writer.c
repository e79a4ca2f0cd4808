/* The floor for a whole pal256 run: a C program that reads the clock and
 * saves a 1153-byte and a 768-byte file the way pal256 does (a temporary
 * file beside the name, every step checked, then a rename), with no palette
 * to build. Timed and counted beside pal256 by bench/run.sh. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static unsigned char pcx[1153];
static unsigned char act[768];

static int save(const char *name, const unsigned char *bytes, size_t size) {
  char temporary[64];
  struct stat existing;
  if (lstat(name, &existing) == 0 && !S_ISREG(existing.st_mode)) return EEXIST;
  snprintf(temporary, sizeof temporary, ".%s.%d.0", name, (int)getpid());
  int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  while (size > 0 && error == 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno != EINTR) error = errno;
    } else {
      bytes += written;
      size -= (size_t)written;
    }
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary, name) != 0) error = errno;
  if (error != 0) unlink(temporary);
  return error;
}

static int report(const char *name, int error) {
  if (error == 0) return 0;
  fprintf(stderr, "minimal_writer: cannot write '%s': %s\n", name,
          strerror(error));
  return 1;
}

int main(void) {
  unsigned seed = (unsigned)time(NULL);
  char pcxName[32];
  char actName[32];
  memset(act, (int)(seed & 0xFF), sizeof act);
  snprintf(pcxName, sizeof pcxName, "pal256_%d.pcx", (int)(seed & 0x7FFF));
  snprintf(actName, sizeof actName, "act256_%d.act", (int)(seed & 0x7FFF));
  int failed = report(pcxName, save(pcxName, pcx, sizeof pcx));
  failed |= report(actName, save(actName, act, sizeof act));
  return failed;
}
