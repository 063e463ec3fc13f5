#!/usr/bin/env python3
"""Checks the naming dialect (.clang-tidy) over the tree's own sources.

Usage: check-naming.py BUILD_DIR [--shard K/N] [--jobs J]

clang-tidy checks every .cpp file the repository tracks once, with one of
the compile commands the build's compile database (BUILD_DIR) gives it (the
one most other files share; a unity source of the build gives its command to
each file it includes). Files whose commands differ at most in their
include folders are checked together: clang-tidy parses one unit that
includes up to GROUP of them, so that the headers they share (the standard
library, Qt, GoogleTest) are parsed and walked once for all of them rather
than once per file. A group
that does not compile as one unit (two files with the same name in their
anonymous namespaces, say) is checked again without the files its errors
are reported in, and those apart (or in halves, where the errors name none
of its files), down to single files, so every fault of every file is still
reported.
A file that clang-tidy found clean leaves a stamp in BUILD_DIR/naming-stamps,
named by a hash of everything its verdict depends on: the contents of every
file it reads (as clang-scan-deps finds them now), its flags, the
configuration and the clang-tidy binary. A file whose hash has a stamp is
not parsed again; any change to what it reads checks it again.
--shard K/N checks the K-th of N slices of the groups, so that the test run
spreads the check over the cores beside the other tests.
"""
import argparse
import collections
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
# Files checked as one unit: large enough that the headers they share are
# parsed once for many files, small enough that a group that does not compile
# as one costs little to check again in halves.
GROUP = 16
# Flags that do not reach clang-tidy's verdict: where the object goes, and
# where included files are looked for (which file was found is in the unit's
# file list), so that a source built by several targets the same way but
# with different include folders is one unit.
UNKEYED_FLAGS = ("-o", "-I", "-iquote")
UNITY_SOURCE = re.compile(r"/Unity/unity_[0-9]+_cxx\.cxx$")
UNITY_MEMBER = re.compile(r'^#include "(.+)"$', re.MULTILINE)
MAKE_WORD = re.compile(r"(?:\\.|[^\s\\])+")
ENTRY_POINT = re.compile(r'^\s*(?:extern "C"\s+)?int\s+(?:main|LLVMFuzzerTestOneInput)\s*\(',
                         re.MULTILINE)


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


def units_of(entry):
    """The compile database's ENTRY as one unit per source it compiles: a
    unity source of the build (CMAKE_UNITY_BUILD) compiles the files it
    includes, each of which is checked with its command, under an object
    name of its own."""
    unit = as_unit(entry, unit_arguments(entry))
    if not UNITY_SOURCE.search(entry["file"]):
        return [unit]
    members = UNITY_MEMBER.findall(Path(entry["file"]).read_text(errors="replace"))
    args = unit["arguments"]
    units = []
    for index, member in enumerate(members):
        swapped = [member if arg == entry["file"] else arg for arg in args]
        if "-o" in swapped:
            swapped[swapped.index("-o") + 1] += f".{index}"
        units.append(dict(unit, arguments=swapped, file=member))
    return units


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


def shared_flags(unit):
    """Everything of UNIT's command but its source and object: the command
    clang-tidy would parse it with."""
    kept, skip = [], False
    for arg in unit["arguments"]:
        if skip:
            skip = False
        elif arg == "-o":
            skip = True
        elif arg not in ("-c", unit["file"]):
            kept.append(arg)
    return unit["directory"], tuple(kept)


def split_includes(args):
    """ARGS as (the include folders' flags, one list per folder; the rest)."""
    includes, rest, folder = [], [], None
    for arg in args:
        if folder is not None:
            includes.append([folder, arg])
            folder = None
        elif arg in ("-I", "-iquote"):
            folder = arg
        elif arg.startswith(("-I", "-iquote")):
            includes.append([arg])
        else:
            rest.append(arg)
    return includes, rest


def group_flags(unit):
    """UNIT's shared flags without its include folders: files whose commands
    differ only in where included files are looked for are checked as one
    unit that looks in all their folders. A quoted include is looked for
    beside its includer first and a module's own headers are named by a path
    of their own (<pdx/Table.h>), so the other folders find no other file; a
    group that does not compile that way is checked again in parts."""
    directory, flags = shared_flags(unit)
    return directory, tuple(split_includes(flags)[1])


def group_unit(group, source):
    """The compile command of SOURCE, which includes the files of GROUP: the
    first member's, looking in every member's include folders, in the order
    they first appear."""
    folders = []
    for member in group:
        for flag in split_includes(member["arguments"])[0]:
            if flag not in folders:
                folders.append(flag)
    first = group[0]
    rest = split_includes([str(source) if arg == first["file"] else arg
                           for arg in first["arguments"]])[1]
    # The compiler first, then the include folders, then the rest of its flags.
    args = rest[:1] + [word for flag in folders for word in flag] + rest[1:]
    return dict(first, arguments=args, file=str(source))


def one_unit_per_file(by_file):
    """File -> the one of its compile commands it is checked with: the one
    most other files share (a source built into several targets, such as the
    test scaffolding, joins the largest group), the first by object name
    among equals."""
    sizes = collections.Counter(shared_flags(unit) for units in by_file.values()
                                for unit in units)
    return {name: min(units, key=lambda unit: (-sizes[shared_flags(unit)], output_of(unit) or ""))
            for name, units in by_file.items()}


def groups_of(units):
    """UNITS with the same flags but for include folders, in groups of up to
    GROUP files. A file that defines a program's entry point (main, a fuzz
    target's entry) is a group of its own: two of them never compile as one
    unit."""
    by_flags, alone = {}, []
    for unit in units:
        if ENTRY_POINT.search(Path(unit["file"]).read_text(errors="replace")):
            alone.append([unit])
        else:
            by_flags.setdefault(group_flags(unit), []).append(unit)
    return [members[start:start + GROUP] for members in by_flags.values()
            for start in range(0, len(members), GROUP)] + alone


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

    def run(self, units, names):
        """clang-tidy on the files NAMES with the compile commands UNITS: its
        exit status and output."""
        with tempfile.TemporaryDirectory() as db:
            Path(db, "compile_commands.json").write_text(json.dumps(units))
            run = subprocess.run([self.tidy, "-p", db, "--quiet", *names],
                                 capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr

    def check(self, group):
        """clang-tidy on the files of GROUP as one unit that includes them
        all, and on its halves again where they do not compile as one: a list
        of (files, exit status, output)."""
        if len(group) == 1:
            return [(group, *self.run(group, [group[0]["file"]]))]
        with tempfile.TemporaryDirectory() as folder:
            source = Path(folder, "group.cpp")
            source.write_text("".join(f'#include "{member["file"]}"\n' for member in group))
            status, output = self.run([group_unit(group, source)], [str(source)])
        errors = [line for line in output.splitlines() if "[clang-diagnostic-error]" in line]
        if not errors:
            return [(group, status, output)]
        # The files an error is reported in (the second of two that define
        # one name, mostly) are checked apart from the others; where no
        # error names a file of the group, it is checked in halves.
        named = [member for member in group
                 if any(line.startswith(member["file"] + ":") for line in errors)]
        if named and len(named) < len(group):
            return self.check([member for member in group if member not in named]) + \
                self.check(named)
        half = len(group) // 2
        return self.check(group[:half]) + self.check(group[half:])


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
        for unit in units_of(entry):
            by_file.setdefault(unit["file"], []).append(unit)
    tracked = tracked_sources()
    chosen = one_unit_per_file(by_file)
    groups = groups_of([chosen[name] for name in tracked if name in chosen])[shard - 1::shards]
    # A file the build does not compile is checked with the command clang-tidy
    # infers from its neighbours in the database, without a stamp.
    strays = [name for name in tracked if name not in by_file][shard - 1::shards]
    checker = Checker(options.build, options.jobs)

    units = [unit for group in groups for unit in group]
    read = checker.read_files(units)
    keys = {}
    for unit in units:
        files_read = read.get(output_of(unit))
        keys[unit["file"]] = checker.unit_key(unit, files_read) if files_read else None
    pending = [[unit for unit in group
                if keys[unit["file"]] is None or not (checker.stamps / keys[unit["file"]]).exists()]
               for group in groups]
    pending = [group for group in pending if group]
    everything = [unit for entries in by_file.values() for unit in entries]
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        checked = [result for results in pool.map(checker.check, pending) for result in results]
        checked += pool.map(lambda name: ([], *checker.run(everything, [name])), strays)

    failures = []
    for files, status, output in checked:
        if status != 0:
            failures.append(output)
        else:
            for unit in files:
                if keys[unit["file"]] is not None:
                    (checker.stamps / keys[unit["file"]]).touch()
    parsed = sum(len(group) for group in pending) + len(strays)
    summary = (f"{len(units) + len(strays)} files, {parsed} parsed in "
               f"{len(checked)} units")
    if failures:
        errors = sorted({line for out in failures for line in out.splitlines() if "error:" in line})
        print("\n".join(errors or failures), file=sys.stderr)
        print(f"naming: the problems above (clang-tidy --fix renames most of them); {summary}",
              file=sys.stderr)
        return 1
    print(f"naming: clean; {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
