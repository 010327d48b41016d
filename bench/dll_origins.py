"""The bytes of a linked module by where they came from, from its GNU ld map file.

Every input section the map places in an output section that the image carries is counted for the
archive or object it came from; what the map does not place (the headers, the padding of each
section to the file alignment, the debug link) is the rest of the file.
"""
import re

# Output sections with file contents in a PE image; .bss takes no room in the file.
IMAGE_SECTIONS = {".text", ".data", ".rdata", ".eh_frame", ".edata", ".idata", ".CRT", ".tls", ".rsrc", ".reloc",
                  ".pdata", ".xdata"}
ORIGINS = ["project", "libstdc++", "libgcc", "winpthreads", "CRT", "import tables", "linker"]


def origin(source):
    if "libstdc++" in source:
        return "libstdc++"
    if "libwinpthread" in source or "libpthread" in source:
        return "winpthreads"
    if "libgcc" in source:
        return "libgcc"
    if source in ("dll stuff", "linker stubs"):
        return "linker"  # the export table and the relocations, which the linker writes
    if re.search(r"lib(mingw32|mingwex|msvcrt|moldname|mingwthrd)\.a\(|/crt\w*\.o$|dllcrt\w*\.o$", source):
        return "CRT"
    if re.search(r"/lib\w+\.a\(lib\w+[sht]\d*\.o\)$", source):
        return "import tables"  # a system library's import stubs
    return "project"


def by_origin(map_path):
    """Bytes per origin, and per source within each origin."""
    totals = {name: 0 for name in ORIGINS}
    sources = {}
    output = None
    pending = None  # an input section whose name filled its line
    for line in open(map_path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        head = re.match(r"^(\.\S+|/\S+|\S+)", line)
        if head and not line.startswith(" "):
            output = head.group(1)
            pending = None
            continue
        if output not in IMAGE_SECTIONS:
            continue
        m = re.match(r"^ (\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            size, source = int(m.group(2), 16), m.group(3)
        else:
            alone = re.match(r"^ (\S+)$", line)
            if alone:
                pending = alone.group(1)
                continue
            m = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if not m or pending is None:
                continue
            size, source = int(m.group(1), 16), m.group(2)
            pending = None
        if pending == "*fill*" or line.lstrip().startswith("*fill*"):
            continue
        kind = origin(source)
        totals[kind] += size
        sources[(kind, source)] = sources.get((kind, source), 0) + size
    return totals, sources


def table(map_path, file_size, label):
    """Lines of a table: each origin's bytes and share of the file, the rest as headers and padding."""
    totals, _ = by_origin(map_path)
    placed = sum(totals.values())
    rows = [(name, totals[name]) for name in ORIGINS] + [("headers, section padding, debug link", file_size - placed)]
    lines = [f"{label}: {file_size} bytes ({file_size / 1024:.1f} KiB)"]
    for name, size in rows:
        lines.append(f"  {name:<40} {size:>8}  {100 * size / file_size:5.1f} %")
    return lines
