"""Pillow's side of the picture benchmark (bench/run.sh): each PAM that
picture_bench wrote, quantized to the palette of 1797000000 (the ACT file
given) with Image.quantize(palette=..., dither=...), the mapping alone
timed. Prints "pillow PICTURE METHOD MS", the median of 5.

Usage: python3 picture_bench.py DIR ACT_FILE
"""
import statistics
import sys
import time
from pathlib import Path

from PIL import Image


def read_pam(path):
    data = path.read_bytes()
    header, _, pixels = data.partition(b"ENDHDR\n")
    fields = dict(line.split(b" ", 1) for line in header.splitlines()[1:] if b" " in line)
    size = (int(fields[b"WIDTH"]), int(fields[b"HEIGHT"]))
    return Image.frombytes("RGB", size, pixels)


def main():
    folder, act = Path(sys.argv[1]), Path(sys.argv[2]).read_bytes()
    palette = Image.new("P", (1, 1))
    palette.putpalette(act)
    methods = {"nearest": Image.Dither.NONE, "floyd-steinberg": Image.Dither.FLOYDSTEINBERG}
    for name in ("photo_1mp", "photo_16mp", "pixel_1mp", "pixel_16mp"):
        picture = read_pam(folder / f"{name}.pam")
        for method, dither in methods.items():
            times = []
            for _ in range(5):
                start = time.perf_counter()
                picture.quantize(palette=palette, dither=dither)
                times.append((time.perf_counter() - start) * 1000)
            print(f"pillow {name} {method} {statistics.median(times):.2f}", flush=True)


main()
