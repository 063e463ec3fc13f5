#!/usr/bin/env python3
"""Checks the naming dialect (.clang-tidy) over the tree's own sources.

Usage: check-naming.py BUILD_DIR [--shard K/N] [--jobs J]

clang-tidy checks every compile command of every .cpp file the repository
tracks, as the build's compile database (BUILD_DIR) gives it. A translation
unit that clang-tidy found clean leaves a stamp in BUILD_DIR/naming-stamps,
named by a hash of everything its verdict depends on: the preprocessed unit,
the contents of every file it reads, the flags the preprocessor does not
consume, the configuration and the clang-tidy binary. A unit whose hash has a
stamp, or that repeats one checked in this run (a source built into several
targets the same way), is not parsed again; any change to what it reads
checks it again, so every fault of every file is still reported.
--shard K/N checks the K-th of N slices of the files, so that the test run
spreads the check over the cores beside the other tests.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# Flags that only steer the preprocessor: their effect shows in its output,
# so a source built by several targets with different include folders is
# still one unit. Those taking a value may have it joined or separate.
PREPROCESSOR_FLAGS = ("-I", "-isystem", "-iquote", "-idirafter", "-D", "-U", "-include")
LINE_MARKER = re.compile(rb'^# \d+ "([^"]+)"', re.MULTILINE)


def tracked_sources():
    out = subprocess.run(["git", "ls-files", "-z", "*.cpp"], cwd=ROOT, check=True,
                         capture_output=True).stdout
    return sorted(str(ROOT / name) for name in out.decode().split("\0") if name)


def unit_arguments(entry):
    """The entry's compiler arguments as clang reads them: clang does not know
    GCC's -fno-gnu-unique (the test plug-ins use it), and GCC's warnings
    (-Werror in CI) are not clang's to judge."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    return [arg for arg in args if arg not in ("-fno-gnu-unique", "-Werror")]


def without_output(args):
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg != "-c":
            kept.append(arg)
    return kept


def without_preprocessor_flags(args):
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in PREPROCESSOR_FLAGS:
            skip = True
        elif not arg.startswith(PREPROCESSOR_FLAGS):
            kept.append(arg)
    return kept


class Checker:
    def __init__(self, build):
        self.stamps = build / "naming-stamps"
        self.stamps.mkdir(exist_ok=True)
        self.tidy = shutil.which("clang-tidy")
        if self.tidy is None:
            sys.exit("no clang-tidy (scripts/ensure-deps.sh test installs it)")
        # The preprocessor of clang-tidy's own release, with the macro
        # clang-tidy defines, so that both read the same unit.
        clang = Path(os.path.realpath(self.tidy)).with_name("clang++")
        self.clang = str(clang) if clang.exists() else None
        self.file_hashes = {}
        stat = os.stat(self.tidy)
        self.binary = f"{os.path.realpath(self.tidy)} {stat.st_size} {stat.st_mtime_ns}".encode()

    def file_hash(self, path):
        if path not in self.file_hashes:
            self.file_hashes[path] = hashlib.sha256(Path(path).read_bytes()).digest()
        return self.file_hashes[path]

    def config_hash(self, source):
        """The .clang-tidy that clang-tidy applies to SOURCE: the nearest one
        in its folder or above."""
        for folder in Path(source).parents:
            config = folder / ".clang-tidy"
            if config.exists():
                return str(config).encode() + b"\0" + self.file_hash(config)
        return b""

    def unit_key(self, entry, args):
        """The hash of everything clang-tidy's verdict on the unit depends on,
        or None where the unit cannot be preprocessed (clang-tidy then reports
        why)."""
        if self.clang is None:
            return None
        compile_args = without_output(args)
        run = subprocess.run([self.clang, *compile_args[1:], "-E", "-D__clang_analyzer__"],
                             cwd=entry["directory"], capture_output=True)
        if run.returncode != 0:
            return None
        key = hashlib.sha256(self.binary + b"\0" + self.config_hash(entry["file"]))
        key.update("\0".join(without_preprocessor_flags(compile_args)).encode() + b"\0")
        key.update(run.stdout)
        # The preprocessed text drops comments, which clang-tidy reads too
        # (NOLINT): every file the unit reads is hashed whole.
        for name in dict.fromkeys(LINE_MARKER.findall(run.stdout)):
            if not name.startswith(b"<"):
                path = os.path.join(entry["directory"], name.decode())
                key.update(name + b"\0" + self.file_hash(path))
        return key.hexdigest()

    def check(self, name, units):
        """clang-tidy on NAME as the compile commands UNITS give it: its exit
        status and output."""
        with tempfile.TemporaryDirectory() as db:
            Path(db, "compile_commands.json").write_text(json.dumps(units))
            run = subprocess.run([self.tidy, "-p", db, "--quiet", name],
                                 capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


def as_unit(entry, args):
    return {"directory": entry["directory"], "arguments": args, "file": entry["file"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", type=Path)
    parser.add_argument("--shard", default="1/1")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    options = parser.parse_args()
    shard, shards = (int(part) for part in options.shard.split("/"))

    database = options.build / "compile_commands.json"
    if not database.exists():
        sys.exit(f"no {database}")
    by_file = {}
    for entry in json.loads(database.read_text()):
        by_file.setdefault(entry["file"], []).append(entry)
    files = tracked_sources()[shard - 1::shards]
    checker = Checker(options.build)
    units = [(entry, unit_arguments(entry)) for name in files for entry in by_file.get(name, [])]
    # A file the build does not compile is checked with the command clang-tidy
    # infers from its neighbours in the database, without a stamp.
    everything = [as_unit(entry, unit_arguments(entry)) for entries in by_file.values()
                  for entry in entries]
    strays = [name for name in files if name not in by_file]

    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        keys = list(pool.map(lambda unit: checker.unit_key(*unit), units))
        pending, seen = [], set()
        for (entry, args), key in zip(units, keys):
            if key is None or not ((checker.stamps / key).exists() or key in seen):
                pending.append((entry["file"], [as_unit(entry, args)], key))
            seen.add(key)
        pending += [(name, everything, None) for name in strays]
        results = list(pool.map(lambda job: checker.check(job[0], job[1]), pending))

    failures = []
    for (_, _, key), (status, output) in zip(pending, results):
        if status != 0:
            failures.append(output)
        elif key is not None:
            (checker.stamps / key).touch()
    checked = f"{len(files)} files, {len(pending)} of {len(units) + len(strays)} units parsed"
    if failures:
        errors = sorted({line for out in failures for line in out.splitlines() if "error:" in line})
        print("\n".join(errors or failures), file=sys.stderr)
        print(f"naming: the problems above (clang-tidy --fix renames most of them); {checked}",
              file=sys.stderr)
        return 1
    print(f"naming: clean; {checked}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
