#!/usr/bin/env python3
"""Lists the longest function bodies in C++ sources: lines from the opening brace of a
definition at namespace or class level to its closing brace.

  scripts/function-lengths.py host            # the ten longest under host/
  scripts/function-lengths.py host --most 30

A reading aid, not a parser: comments and strings are blanked first, then a body is a
brace block whose opening line ends a declaration with a parameter list.
"""
import argparse
import pathlib
import re


def blank(text):
    # Comments, strings and character literals replaced by blanks, newlines kept.
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)


def functions(path):
    text = blank(path.read_text(errors='replace'))
    depth_kinds = []  # for each open brace: 'scope' (namespace, class, extern) or 'body' or 'other'
    start_line = {}
    i, line = 0, 1
    last_stmt = 0  # where the text since the last ; { or } starts
    found = []
    while i < len(text):
        c = text[i]
        if c == '\n':
            line += 1
        elif c == '{':
            head = text[last_stmt:i]
            in_body = any(k == 'body' for k in depth_kinds)
            if not in_body and re.search(r'\b(namespace|class|struct|union|enum)\b[^()]*$', head):
                kind = 'scope'
            elif not in_body and re.search(r'\)\s*(const|override|final|noexcept|->[^{]*|\s)*$', head) \
                    and not re.search(r'\b(if|for|while|switch|catch)\s*\(', head.split('\n')[-1]):
                kind = 'body'
                name = re.search(r'([~\w:]+)\s*\([^()]*(\([^()]*\)[^()]*)*\)[^()]*$', head)
                start_line[len(depth_kinds)] = (line, name.group(1) if name else '?')
            else:
                kind = 'other'
            depth_kinds.append(kind)
            last_stmt = i + 1
        elif c == '}':
            if depth_kinds:
                kind = depth_kinds.pop()
                if kind == 'body':
                    first, name = start_line.pop(len(depth_kinds))
                    found.append((line - first + 1, f'{path}:{first}', name))
            last_stmt = i + 1
        elif c == ';':
            last_stmt = i + 1
        i += 1
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('folders', nargs='+')
    parser.add_argument('--most', type=int, default=10)
    args = parser.parse_args()
    found = []
    for folder in args.folders:
        for path in sorted(pathlib.Path(folder).rglob('*')):
            if path.suffix in ('.cpp', '.h', '.cc', '.hpp'):
                found.extend(functions(path))
    for lines, where, name in sorted(found, reverse=True)[:args.most]:
        print(f'{lines:5d}  {where}  {name}')


if __name__ == '__main__':
    main()
