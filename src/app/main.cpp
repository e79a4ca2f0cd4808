// pal256: invents one 256-colour palette from the current second and saves
// it as a PCX swatch and an ACT colour table. Arguments are ignored.
#include <ctime>

#include "app/run.h"

int main() { return pal256::run(pal256::seedFromClock(std::time(nullptr))); }
