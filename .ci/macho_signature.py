#!/usr/bin/env python3
"""Checks the code signature of each slice of a Mach-O file, as macOS does
before it runs an arm64 program: the LC_CODE_SIGNATURE SuperBlob holds a
CodeDirectory whose SHA-256 page hashes match the file's bytes up to the
signature, page by page.

Layout from Apple's cs_blobs.h: the SuperBlob and CodeDirectory fields are
big-endian; the Mach-O headers and load commands of these slices are
little-endian.

Usage: macho_signature.py FILE [CPU...]   (CPU: arm64, x86_64; default all)
Prints one line per slice checked; exits 1 on the first fault.
"""
import hashlib
import struct
import sys

FAT_MAGIC = 0xCAFEBABE
MH_MAGIC_64 = 0xFEEDFACF
LC_CODE_SIGNATURE = 0x1D
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
CS_HASHTYPE_SHA256 = 2
CS_ADHOC = 0x2
CPU_NAMES = {0x0100000C: "arm64", 0x01000007: "x86_64"}


class Fault(Exception):
    pass


def slices(data):
    """(cpu name, offset, size) of each slice: a fat file's, or the one."""
    (magic,) = struct.unpack_from(">I", data, 0)
    if magic == FAT_MAGIC:
        (count,) = struct.unpack_from(">I", data, 4)
        for i in range(count):
            cpu, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
            yield CPU_NAMES.get(cpu & 0xFFFFFFFF, hex(cpu)), offset, size
    else:
        (cpu,) = struct.unpack_from("<i", data, 4)
        yield CPU_NAMES.get(cpu & 0xFFFFFFFF, hex(cpu)), 0, len(data)


def check_slice(image):
    """Checks one thin Mach-O image; returns a description of its signature."""
    magic, _, _, _, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", image, 0)
    if magic != MH_MAGIC_64:
        raise Fault("not a 64-bit Mach-O (magic %#x)" % magic)
    at = 32  # after mach_header_64
    signature = None
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", image, at)
        if cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", image, at + 8)
        at += size
    if signature is None:
        raise Fault("no LC_CODE_SIGNATURE (macOS kills an arm64 program without one)")
    dataoff, datasize = signature
    if dataoff + datasize > len(image):
        raise Fault("signature past the end of the file")
    blob_magic, _, count = struct.unpack_from(">III", image, dataoff)
    if blob_magic != CSMAGIC_EMBEDDED_SIGNATURE:
        raise Fault("signature is no SuperBlob (magic %#x)" % blob_magic)
    directory = None
    for i in range(count):
        slot, offset = struct.unpack_from(">II", image, dataoff + 12 + 8 * i)
        if slot == CSSLOT_CODEDIRECTORY:
            directory = dataoff + offset
    if directory is None:
        raise Fault("no CodeDirectory")
    (cd_magic, _, version, flags, hash_offset, ident_offset, _, code_slots,
     code_limit, hash_size, hash_type, _, page_shift) = struct.unpack_from(
        ">IIIIIIIIIBBBB", image, directory)
    if cd_magic != CSMAGIC_CODEDIRECTORY:
        raise Fault("CodeDirectory magic %#x" % cd_magic)
    if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32:
        raise Fault("hash type %d, size %d: not SHA-256" % (hash_type, hash_size))
    if code_limit != dataoff:
        raise Fault("hashes cover %d bytes, the signature starts at %d" % (code_limit, dataoff))
    page = 1 << page_shift
    if code_slots != (code_limit + page - 1) // page:
        raise Fault("%d page hashes for %d bytes of %d-byte pages" % (code_slots, code_limit, page))
    for i in range(code_slots):
        start = directory + hash_offset + 32 * i
        expected = image[start:start + 32]
        actual = hashlib.sha256(image[i * page:min((i + 1) * page, code_limit)]).digest()
        if expected != actual:
            raise Fault("page %d: hash does not match the file" % i)
    identifier = image[directory + ident_offset:].split(b"\0", 1)[0].decode()
    kind = "ad-hoc" if flags & CS_ADHOC else "flags %#x" % flags
    return "%s signature, CodeDirectory %#x, %d pages of %d bytes, identifier %s" % (
        kind, version, code_slots, page, identifier)


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        data = f.read()
    wanted = set(argv[2:])
    checked = 0
    for cpu, offset, size in slices(data):
        if wanted and cpu not in wanted:
            continue
        try:
            print("%s %s: %s" % (argv[1], cpu, check_slice(data[offset:offset + size])))
        except Fault as fault:
            print("%s %s: %s" % (argv[1], cpu, fault), file=sys.stderr)
            return 1
        checked += 1
    if checked < max(len(wanted), 1):
        print("%s: no slice for %s" % (argv[1], " ".join(sorted(wanted))), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
