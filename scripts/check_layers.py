#!/usr/bin/env python3
"""Layer check: dependencies point down the order of building.

Reads every module's CMake dependency list (qdm_module(<name> DEPS ...)) and
every #include "..." line in its sources (tests, benchmarks and fuzz targets
left out) and fails when a module includes or depends on a module later in
the order below. With --os it also fails when a file outside
common/code/platform includes an operating-system header.

  python3 scripts/check_layers.py [--os] [ROOT]    check the tree at ROOT (default: this checkout)
  python3 scripts/check_layers.py --self-test      show that the check catches what it should

Exit status: 0 clean, 1 violations found (each printed as file:line and the
offending edge), 2 the tree could not be read as expected.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# ---------------------------------------------------------------------------
# The order of building, lowest first: one row per layer, each module with its
# directory under common/code. A module may include and depend on modules of
# lower rows only. "platform_*" stands for every common/code/platform/<role>
# other than os (each role is a module platform_<role>).
# ---------------------------------------------------------------------------
LAYERS = [
    [("platform_os", "platform/os")],
    [("platform_*", "platform/*")],
    [("ap", "common/ap"), ("ds", "common/ds")],
    [("m3d", "common/m3d")],
    [("fio", "engine/fio")],
    [("res_loading", "engine/resources/loading")],
    [("res_desc", "engine/resources/desc")],
    [("streaming2", "drv/source/streaming2")],
    [("kvl_compiler", "kvl/compiler")],
    [("kvl", "kvl")],
    [("kvl_pipeline", "kvl/pipeline")],
    [("kvl_binary", "kvl/binary")],
    [("kvl_host", "kvl/host")],
    [("kvl_game", "kvl_game")],
    [("gs", "gs")],
    [("animation", "animation/morpheme")],
    [("drv_video", "drv/source/video")],
    [("render", "render")],
    [("sfx", "sfx/game")],
    [("backend_client", "backend/client")],
    [("backend", "backend")],
    # Helpers of the test programs: nothing but tests may use them.
    [("qdm_testing", "testing")],
]

# Modules of one row that may use each other. ap and ds are mutually dependent
# today: streams and paths use engine strings, strings use the allocator.
MUTUAL = [{"ap", "ds"}]

# Headers only the OS layer includes (checked with --os).
OS_HEADERS = re.compile(r"^(unistd\.h|fcntl\.h|sys/.*|pthread\.h|signal\.h|dirent\.h|dlfcn\.h|spawn\.h)$")

CODE_ROOT = "common/code"
SKIPPED_DIRS = {"tests", "bench", "fuzz"}
SOURCE_EXTENSIONS = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")

INCLUDE_QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
INCLUDE_ANGLED = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
QDM_MODULE = re.compile(r"qdm_module\s*\(")
DEP_KEYWORDS = {"DEPS", "TEST_DEPS", "BENCH_DEPS", "EXCLUDE"}


class Module:
    def __init__(self, name, directory, rank):
        self.name = name
        self.directory = directory  # relative to common/code, '/'-separated
        self.rank = rank


def load_modules(root):
    """The modules of the table that exist under root, by name."""
    modules = {}
    for rank, row in enumerate(LAYERS):
        for name, directory in row:
            if directory.endswith("/*"):
                parent = directory[:-2]
                base = os.path.join(root, CODE_ROOT, parent)
                if not os.path.isdir(base):
                    continue
                for role in sorted(os.listdir(base)):
                    real = name[:-1] + role
                    if os.path.isdir(os.path.join(base, role)) and real not in modules:
                        modules[real] = Module(real, parent + "/" + role, rank)
            elif os.path.isdir(os.path.join(root, CODE_ROOT, directory)):
                modules[name] = Module(name, directory, rank)
    return modules


def may_use(user, used):
    if user is used:
        return True
    if used.rank < user.rank:
        return True
    return used.rank == user.rank and any({user.name, used.name} <= pair for pair in MUTUAL)


def owner(modules, relpath):
    """The module whose directory holds relpath (relative to common/code): the longest match."""
    best = None
    for m in modules.values():
        if relpath == m.directory or relpath.startswith(m.directory + "/"):
            if best is None or len(m.directory) > len(best.directory):
                best = m
    return best


def module_sources(root, modules, module):
    """The non-test sources of module, without those of modules nested in it."""
    base = os.path.join(root, CODE_ROOT, module.directory)
    for dirpath, dirnames, filenames in os.walk(base):
        dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
        for f in sorted(filenames):
            if not f.endswith(SOURCE_EXTENSIONS):
                continue
            path = os.path.join(dirpath, f)
            rel = os.path.relpath(path, os.path.join(root, CODE_ROOT)).replace(os.sep, "/")
            if owner(modules, rel) is module:
                yield path


def check_includes(root, modules, problems):
    for module in modules.values():
        for path in module_sources(root, modules, module):
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE_QUOTED.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    # A name beside the including file is that module's own.
                    if os.path.exists(os.path.join(os.path.dirname(path), target)):
                        continue
                    used = owner(modules, target)
                    if used is not None and not may_use(module, used):
                        problems.append("%s:%d: %s includes %s (\"%s\"), which is above it"
                                        % (os.path.relpath(path, root), number, module.name, used.name, target))


def cmake_calls(text):
    """(line, argument tokens) of every qdm_module call in a CMakeLists text."""
    text = re.sub(r"#[^\n]*", "", text)
    for m in QDM_MODULE.finditer(text):
        end = text.find(")", m.end())
        if end < 0:
            continue
        yield text.count("\n", 0, m.start()) + 1, text[m.end():end].split()


def check_cmake(root, modules, problems):
    code = os.path.join(root, CODE_ROOT)
    for dirpath, dirnames, filenames in os.walk(code):
        dirnames.sort()
        if "CMakeLists.txt" not in filenames:
            continue
        path = os.path.join(dirpath, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for line, tokens in cmake_calls(text):
            if not tokens:
                continue
            name = tokens[0]
            module = modules.get(name)
            if module is None:
                problems.append("%s:%d: module %s is not in the layer table of %s: give it its place"
                                % (os.path.relpath(path, root), line, name, os.path.basename(__file__)))
                continue
            section = None
            for token in tokens[1:]:
                if token in DEP_KEYWORDS:
                    section = token
                    continue
                used = modules.get(token)
                if section == "DEPS" and used is not None and not may_use(module, used):
                    problems.append("%s:%d: %s DEPS %s, which is above it"
                                    % (os.path.relpath(path, root), line, name, used.name))


def check_os_headers(root, problems):
    for top in (CODE_ROOT, "code"):
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            rel_dir = os.path.relpath(dirpath, os.path.join(root, CODE_ROOT)).replace(os.sep, "/")
            if top == CODE_ROOT and (rel_dir == "platform" or rel_dir.startswith("platform/")
                                     or rel_dir == "testing" or rel_dir.startswith("testing/")):
                dirnames[:] = []
                continue
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS)
            for f in sorted(filenames):
                if not f.endswith(SOURCE_EXTENSIONS):
                    continue
                path = os.path.join(dirpath, f)
                with open(path, encoding="utf-8", errors="replace") as src:
                    for number, line in enumerate(src, 1):
                        m = INCLUDE_ANGLED.match(line)
                        if m and OS_HEADERS.match(m.group(1)):
                            problems.append("%s:%d: includes <%s>: only common/code/platform calls the OS"
                                            % (os.path.relpath(path, root), number, m.group(1)))


def run(root, os_rule):
    if not os.path.isdir(os.path.join(root, CODE_ROOT)):
        print("check_layers: %s has no %s" % (root, CODE_ROOT), file=sys.stderr)
        return 2
    modules = load_modules(root)
    problems = []
    check_cmake(root, modules, problems)
    check_includes(root, modules, problems)
    if os_rule:
        check_os_headers(root, problems)
    for p in problems:
        print(p)
    if problems:
        order = " < ".join("/".join(n for n, _ in row) for row in LAYERS)
        print("check_layers: %d problem(s); the order is %s" % (len(problems), order))
        return 1
    return 0


# ---------------------------------------------------------------------------
# Self-test: a small tree, first clean, then with one fault of each kind.
# ---------------------------------------------------------------------------

def self_test():
    def write(root, rel, text):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def check(root, *flags):
        r = subprocess.run([sys.executable, os.path.abspath(__file__), *flags, root],
                           capture_output=True, text=True)
        return r.returncode, r.stdout

    failures = []

    def expect(label, got, want_code, want_text=None):
        code, out = got
        if code != want_code or (want_text and want_text not in out):
            failures.append("%s: exit %d, wanted %d%s\n%s"
                            % (label, code, want_code, " with '%s'" % want_text if want_text else "", out))

    with tempfile.TemporaryDirectory() as root:
        c = CODE_ROOT + "/"
        write(root, c + "common/ap/CMakeLists.txt", "qdm_module(ap DEPS platform_os ds # the cycle\n  PkgConfig::ZLIB)\n")
        write(root, c + "common/ap/ap_a.cpp", '#include "common/ds/ds_b.h"\n#include "platform/os/plat_os.h"\n')
        write(root, c + "common/ap/tests/ap_test.cpp", '#include "kvl/k.h"\n#include <unistd.h>\n')
        write(root, c + "common/ds/CMakeLists.txt", "qdm_module(ds DEPS ap)\n")
        write(root, c + "common/ds/ds_b.h", '#include "common/ap/ap_a.h"\n#include "ds_c.h"\n')
        write(root, c + "common/ds/ds_c.h", "")
        write(root, c + "kvl/CMakeLists.txt", "qdm_module(kvl DEPS ap ds)\n")
        write(root, c + "kvl/k.h", '#include "common/ds/ds_b.h"\n')
        write(root, c + "backend/CMakeLists.txt", "qdm_module(backend DEPS backend_client kvl)\n")
        write(root, c + "backend/b.cpp", '#include "backend/client/bc.h"\n')
        write(root, c + "backend/client/CMakeLists.txt", "qdm_module(backend_client DEPS kvl)\n")
        write(root, c + "backend/client/bc.h", '#include "kvl/k.h"\n')
        write(root, c + "platform/os/plat_os.cpp", "#include <unistd.h>\n")
        write(root, c + "platform/fs/plat_fs.cpp", '#include "platform/os/plat_os.h"\n')
        expect("clean tree", check(root), 0)
        expect("clean tree, OS rule", check(root, "--os"), 0)

        # An include up the order, in a source file.
        write(root, c + "common/ds/ds_up.cpp", '\n#include "kvl/k.h"\n')
        expect("up-pointing include", check(root), 1, "ds_up.cpp:2: ds includes kvl")
        os.remove(os.path.join(root, c + "common/ds/ds_up.cpp"))
        # A nested module is its own: backend/client may not use backend.
        write(root, c + "backend/client/bc.cpp", '#include "backend/b.h"\n')
        expect("nested module", check(root), 1, "backend_client includes backend")
        os.remove(os.path.join(root, c + "backend/client/bc.cpp"))
        # Two platform roles of one row may not use each other.
        write(root, c + "platform/crash/pc.cpp", '#include "platform/fs/plat_fs.h"\n')
        expect("platform roles", check(root), 1, "platform_crash includes platform_fs")
        os.remove(os.path.join(root, c + "platform/crash/pc.cpp"))
        # A dependency up the order, in a CMake list.
        write(root, c + "kvl/CMakeLists.txt", "qdm_module(kvl DEPS ap ds\n           gs)\n")
        write(root, c + "gs/CMakeLists.txt", "qdm_module(gs DEPS kvl)\n")
        expect("up-pointing DEPS", check(root), 1, "kvl/CMakeLists.txt:1: kvl DEPS gs")
        write(root, c + "kvl/CMakeLists.txt", "qdm_module(kvl DEPS ap ds TEST_DEPS gs)\n")
        expect("TEST_DEPS may point up", check(root), 0)
        # A module the table does not know.
        write(root, c + "newmod/CMakeLists.txt", "qdm_module(newmod DEPS ap)\n")
        expect("unknown module", check(root), 1, "newmod is not in the layer table")
        shutil.rmtree(os.path.join(root, c + "newmod"))
        # An OS header outside the platform layer: only with --os.
        write(root, c + "common/ap/ap_os.cpp", "#include <sys/stat.h>\n")
        expect("OS header, rule off", check(root), 0)
        expect("OS header, rule on", check(root, "--os"), 1, "ap_os.cpp:1: includes <sys/stat.h>")

    for f in failures:
        print("self-test: " + f)
    if failures:
        return 1
    print("check_layers self-test: passed")
    return 0


def main(argv):
    args = argv[1:]
    if args == ["--self-test"]:
        return self_test()
    os_rule = "--os" in args
    rest = [a for a in args if a != "--os"]
    if len(rest) > 1 or any(a.startswith("-") for a in rest):
        print(__doc__, file=sys.stderr)
        return 2
    root = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    return run(os.path.abspath(root), os_rule)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
