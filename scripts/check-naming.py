#!/usr/bin/env python3
"""Checks the naming dialect (.clang-tidy) over the tree's own sources.

Usage: check-naming.py BUILD_DIR [--shard K/N] [--jobs J]

clang-tidy checks every compile command of every .cpp file the repository
tracks, as the build's compile database (BUILD_DIR) gives it. A translation
unit that clang-tidy found clean leaves a stamp in BUILD_DIR/naming-stamps,
named by a hash of everything its verdict depends on: the contents of every
file it reads (as clang-scan-deps finds them now), its flags, the
configuration and the clang-tidy binary. A unit whose hash has a stamp, or
that repeats one checked in this run (a source built into several targets
the same way), is not parsed again; any change to what it reads checks it
again, so every fault of every file is still reported.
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
# Units handed to one clang-tidy process: its start-up is not paid per unit.
BATCH = 8
# Flags that do not reach clang-tidy's verdict: where the object goes, and
# where included files are looked for (which file was found is in the unit's
# file list), so that a source built by several targets the same way but
# with different include folders is one unit.
UNKEYED_FLAGS = ("-o", "-I", "-iquote")
MAKE_WORD = re.compile(r"(?:\\.|[^\s\\])+")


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


def as_unit(entry, args):
    return {"directory": entry["directory"], "arguments": args, "file": entry["file"]}


def output_of(unit):
    args = unit["arguments"]
    return args[args.index("-o") + 1] if "-o" in args else None


def keyed_flags(args):
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
        elif arg in UNKEYED_FLAGS:
            skip = True
        elif not arg.startswith(UNKEYED_FLAGS):
            kept.append(arg)
    return kept


def make_rules(text):
    """Object -> files it reads, from a make-style dependency listing."""
    rules = {}
    for rule in text.replace("\\\n", " ").splitlines():
        target, _, files = rule.partition(": ")
        if files:
            words = MAKE_WORD.findall(files)
            rules[target] = [re.sub(r"\\(.)", r"\1", word) for word in words]
    return rules


class Checker:
    def __init__(self, build, jobs):
        self.stamps = build / "naming-stamps"
        self.stamps.mkdir(exist_ok=True)
        self.jobs = jobs
        self.tidy = shutil.which("clang-tidy")
        if self.tidy is None:
            sys.exit("no clang-tidy (scripts/ensure-deps.sh test installs it)")
        # The file lists come from clang-tidy's own release: its scanner, run
        # as its compiler with the macro clang-tidy defines, reads what
        # clang-tidy reads.
        tools = Path(os.path.realpath(self.tidy)).parent
        self.clang = tools / "clang++"
        self.scanner = tools / "clang-scan-deps"
        stat = os.stat(self.tidy)
        self.binary = f"{os.path.realpath(self.tidy)} {stat.st_size} {stat.st_mtime_ns}".encode()
        self.file_hashes = {}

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

    def read_files(self, units):
        """Object -> the files its unit reads, for every unit the scanner
        could follow (a unit it could not is checked without a stamp)."""
        if not (self.clang.exists() and self.scanner.exists()):
            return {}
        scanned = [dict(unit, arguments=[str(self.clang), "-D__clang_analyzer__",
                                         *unit["arguments"][1:]]) for unit in units]
        with tempfile.TemporaryDirectory() as db:
            Path(db, "compile_commands.json").write_text(json.dumps(scanned))
            run = subprocess.run([self.scanner, f"--compilation-database={db}/compile_commands.json",
                                  f"-j={self.jobs}"], capture_output=True, text=True)
        return make_rules(run.stdout)

    def unit_key(self, unit, files):
        key = hashlib.sha256(self.binary + b"\0" + self.config_hash(unit["file"]) + b"\0")
        key.update("\0".join(keyed_flags(unit["arguments"])).encode() + b"\0")
        for name in files:
            path = os.path.normpath(os.path.join(unit["directory"], name))
            key.update(path.encode() + b"\0" + self.file_hash(path))
        return key.hexdigest()

    def check(self, units, names):
        """clang-tidy on the files NAMES with the compile commands UNITS: its
        exit status and output."""
        with tempfile.TemporaryDirectory() as db:
            Path(db, "compile_commands.json").write_text(json.dumps(units))
            run = subprocess.run([self.tidy, "-p", db, "--quiet", *names],
                                 capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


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
        by_file.setdefault(entry["file"], []).append(as_unit(entry, unit_arguments(entry)))
    files = tracked_sources()[shard - 1::shards]
    units = [unit for name in files for unit in by_file.get(name, [])]
    checker = Checker(options.build, options.jobs)

    read = checker.read_files(units)
    pending, seen = [], set()
    for unit in units:
        files_read = read.get(output_of(unit))
        key = checker.unit_key(unit, files_read) if files_read else None
        if key is None or not ((checker.stamps / key).exists() or key in seen):
            pending.append((unit, key))
        seen.add(key)
    batches = [pending[start:start + BATCH] for start in range(0, len(pending), BATCH)]
    # A file the build does not compile is checked with the command clang-tidy
    # infers from its neighbours in the database, without a stamp.
    everything = [unit for entries in by_file.values() for unit in entries]
    strays = [name for name in files if name not in by_file]
    runs = [[unit for unit, _ in batch] for batch in batches]
    runs = [(batch, list(dict.fromkeys(unit["file"] for unit in batch))) for batch in runs]
    runs += [(everything, [name]) for name in strays]
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        results = list(pool.map(lambda run: checker.check(*run), runs))

    failures = []
    for batch, (status, output) in zip(batches + [[]] * len(strays), results):
        if status != 0:
            failures.append(output)
        else:
            for _, key in batch:
                if key is not None:
                    (checker.stamps / key).touch()
    checked = f"{len(files)} files, {len(pending)} of {len(units)} units parsed"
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
