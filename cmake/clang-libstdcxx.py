#!/usr/bin/env python3
"""Makes the copy of the mingw gcc's libstdc++.a that clang programs link.

usage: clang-libstdcxx.py [--localize-empty-class-functions] BINUTILS_PREFIX INPUT OUTPUT

Two things in the gcc-built archive break clang + lld programs:

- The unwind records of template instantiations sit in COMDAT sections named
  .eh_frame$<function> that no symbol resolves. lld keeps a COMDAT section only
  through a symbol, so it drops them all and every exception thrown through such
  a frame (string growth, iostreams, locales) ends in std::terminate. Renamed to
  plain .eh_frame (no longer COMDAT) they are kept, in their place before
  crtend.o's terminator.
- On i686 MinGW gcc gives an empty class argument (an iterator tag, nothrow_t,
  integral_constant) a stack slot of its own and clang gives it none. When both
  compilers emit the same template function (clang does at -O0), the linker
  keeps one copy and the other compiler's callers leave the stack off by four
  bytes. gcc's copies of such functions are made local to the members that
  define them, wherever no other member needs them, so that libstdc++ calls its
  own copy and clang code its own. A clang object that calls one of them
  without defining it then fails to link instead of crashing. Only on i686
  (--localize-empty-class-functions): on x86-64 both compilers pass such an
  argument alike, and the x86-64 archive unwinds through .pdata/.xdata
  sections, which lld keeps with their functions, so it has no .eh_frame$
  sections to rename either.

Both lists are computed from the archive at hand. The step fails when a
.eh_frame$ section is left in the output.
"""
import os
import re
import subprocess
import sys
import tempfile

# Classes without data members that libstdc++ takes by value in its exported
# functions (checked against the archive of gcc 12; a new one shows as a
# function missing from the count printed below).
EMPTY_CLASS = re.compile(
    r"^(?:std::(?:\w+_iterator_tag|integral_constant<[^<>]*>|__true_type|__false_type|nothrow_t"
    r"|allocator_arg_t|piecewise_construct_t|in_place_t|_Sp_make_shared_tag|_Sp_alloc_shared_tag<.*>"
    r"|less<.*>|greater<.*>|equal_to<.*>|hash<.*>|default_delete<.*>)"
    r"|__gnu_cxx::__ops::_Iter_\w+|__gnu_cxx::free_list::_LT_pointer_compare)$")


def run(args, stdin=None):
    done = subprocess.run(args, input=stdin, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args[:2])} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def parameters(signature):
    """The top-level parameter types of a demangled function, or None."""
    depth = 0
    start = None
    last = None
    for i, c in enumerate(signature):
        if c in "<(":
            if depth == 0 and c == "(":
                start = i
            depth += 1
        elif c in ">)":
            depth -= 1
            if depth == 0 and c == ")" and start is not None:
                last = (start, i)
    if last is None:
        return None
    types, current, depth = [], "", 0
    for c in signature[last[0] + 1:last[1]]:
        depth += c in "<("
        depth -= c in ">)"
        if c == "," and depth == 0:
            types.append(current.strip())
            current = ""
        else:
            current += c
    if current.strip():
        types.append(current.strip())
    return types


def eh_frame_sections(objdump, archive):
    names = set()
    for line in run([objdump, "-h", archive]).splitlines():
        fields = line.split()
        if len(fields) > 1 and fields[1].startswith(".eh_frame$"):
            names.add(fields[1])
    return names


def empty_class_functions(nm, cxxfilt, archive):
    """Functions taking an empty class by value that no member of the archive
    needs from another."""
    defined, referenced = set(), set()
    for line in run([nm, "-A", archive]).splitlines():
        fields = line.rsplit(" ", 2)
        if len(fields) < 2:
            continue
        kind, name = fields[-2], fields[-1]
        if kind in ("U", "w"):
            referenced.add(name)
        elif kind.isupper():
            defined.add(name)
    candidates = sorted(defined - referenced)
    demangled = run([cxxfilt], "\n".join(candidates) + "\n").splitlines()
    return [name for name, signature in zip(candidates, demangled)
            if any(EMPTY_CLASS.match(t) for t in (parameters(signature) or []))]


def main():
    arguments = sys.argv[1:]
    localize = "--localize-empty-class-functions" in arguments
    prefix, source, target = [a for a in arguments if not a.startswith("--")]
    objcopy, objdump, nm, cxxfilt = (prefix + tool for tool in ("objcopy", "objdump", "nm", "c++filt"))

    local = empty_class_functions(nm, cxxfilt, source) if localize else []
    sections = sorted(eh_frame_sections(objdump, source))
    with tempfile.TemporaryDirectory(dir=os.path.dirname(target) or ".") as work:
        symbols = os.path.join(work, "local.txt")
        with open(symbols, "w") as f:
            f.write("".join(name + "\n" for name in local))
        options = os.path.join(work, "options.txt")
        with open(options, "w") as f:
            for name in sections:
                f.write(f"--rename-section '{name}=.eh_frame,alloc,load,readonly,data,contents'\n")
            if local:  # objcopy fails on an empty list
                f.write(f"--localize-symbols '{symbols}'\n")
        partial = os.path.join(work, "libstdc++.a")
        run([objcopy, "@" + options, source, partial])
        left = eh_frame_sections(objdump, partial)
        if left:
            sys.exit(f"{len(left)} .eh_frame$ sections left in {target}, e.g. {sorted(left)[0]}")
        os.replace(partial, target)
    print(f"{len(sections)} unwind sections made plain .eh_frame, "
          f"{len(local)} functions taking an empty class by value made local")


if __name__ == "__main__":
    main()
