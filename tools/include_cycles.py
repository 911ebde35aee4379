#!/usr/bin/env python3
"""Lists the units of a source folder (name.h with name.cpp) that reach themselves through their
includes; exits 1 when there is one."""
import re, sys, pathlib
root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
units = {}
for f in root.rglob("*"):
    if f.suffix in (".h", ".cpp"):
        unit = str(f.relative_to(root).with_suffix(""))
        deps = units.setdefault(unit, set())
        for inc in re.findall(r'#include "([^"]+)"', f.read_text()):
            p = (f.parent / inc) if (f.parent / inc).exists() else root / inc
            if p.exists():
                d = str(p.resolve().relative_to(root.resolve()).with_suffix(""))
                if d != unit:
                    deps.add(d)
bad = []
for start in sorted(units):
    seen, stack = set(), [(start, [start])]
    while stack:
        u, path = stack.pop()
        for d in units.get(u, ()):
            if d == start:
                bad.append(" -> ".join(path + [d])); stack = []; break
            if d not in seen:
                seen.add(d); stack.append((d, path + [d]))
print("\n".join(bad) if bad else "no include cycles")
sys.exit(1 if bad else 0)
