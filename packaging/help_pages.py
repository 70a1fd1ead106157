#!/usr/bin/env python3
"""Writes spumora-render's manual page and bash completion from its own --help text, so that both
say what the program says.

Usage: help_pages.py PROGRAM MODULE INSTALLED_MODULE MAN_GZ COMPLETION
  PROGRAM, MODULE    the built renderer and the module it loads for its control options
  INSTALLED_MODULE   the module's installed path, shown in the page in place of MODULE
"""
import gzip
import re
import subprocess
import sys

OPTION_COLUMN = 34  # where CLI11 starts each option's description

# The values offered after options that take one of a fixed set; every option named here must be
# in the help text, and every value named in its description, so a renamed option or value fails
# the build instead of completing nothing or a wrong word.
FIXED_VALUES = {
    "--codec": "prores4444 prores h264 ffv1 png vp9",
    "--depth": "8 16 32",
    "--resolution": "full half third quarter",
    "--quality": "high draft",
    "--background": "transparent input",
    "--png-compression": "fast default small",
    "--exr-compression": "none rle zips zip piz pxr24 b44 dwaa dwab",
    "--tiff-compression": "none lzw deflate",
}
FILE_METAVARS = {"FILE", "FILE|PATTERN", "PATTERN", "PATH", "IMAGE..."}


def run(program, *args):
    return subprocess.run([program, *args], check=True, capture_output=True, text=True).stdout


def roff(text):
    """Text as roff shows it literally: backslashes, minus signs, and no line taken for a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def sections(help_text):
    """The help as (heading, lines) pairs; the text before the first heading has heading ''."""
    result = [("", [])]
    for line in help_text.splitlines():
        if re.fullmatch(r"[A-Z][A-Za-z ]*:", line):
            result.append((line[:-1], []))
        elif line.startswith("Usage: "):
            result.append(("Usage", [line[len("Usage: "):]]))
        elif line.startswith("Exit status: "):
            result.append(("Exit status", [line[len("Exit status: "):]]))
        else:
            result[-1][1].append(line)
    return result


def entries(lines):
    """Option lines as (names, metavar, description lines)."""
    found = []
    for line in lines:
        if not line.strip():
            continue
        if line.startswith("  ") and not line.startswith(" " * OPTION_COLUMN):
            usage, text = line[:OPTION_COLUMN].strip(), line[OPTION_COLUMN:].strip()
            names, _, metavar = usage.partition(" ")
            found.append((names.split(","), metavar, [text] if text else []))
        elif found:
            found[-1][2].append(line.strip())
    return found


def option_item(names, metavar, description):
    label = ", ".join("\\fB" + roff(name) + "\\fR" for name in names)
    if metavar:
        label += " \\fI" + roff(metavar) + "\\fR"
    body = []
    for text in description:
        if text.startswith("e.g. ") and body:
            body.append(".br")
        body.append(roff(text))
    return [".TP", label] + body


def manual_page(help_text, version):
    parts = sections(help_text)
    intro = " ".join(line.strip() for line in parts[0][1] if line.strip())
    out = [
        '.TH SPUMORA\\-RENDER 1 "" "spumora ' + version + '" "User Commands"',
        ".SH NAME",
        "spumora\\-render \\- render the Spumora bubble effect over images and video files",
        ".SH SYNOPSIS",
    ]
    for heading, lines in parts[1:]:
        text = [line for line in lines if line.strip()]
        if heading == "Usage":
            out += [".B spumora\\-render", roff(text[0].split(" ", 1)[1]), ".SH DESCRIPTION",
                    roff(intro)]
        elif heading == "Examples":
            out += [".SH EXAMPLES", ".nf"] + [roff(line) for line in text] + [".fi"]
        elif heading == "Exit status":
            out += [".SH EXIT STATUS", roff(" ".join(line.strip() for line in text))]
        elif heading == "Positionals":
            out.append(".SH ARGUMENTS")
            for entry in entries(lines):
                out += option_item(*entry)
        elif heading == "Options":
            out.append(".SH OPTIONS")
            for entry in entries(lines):
                out += option_item(*entry)
        else:
            out.append(".SS " + roff(heading))
            for entry in entries(lines):
                out += option_item(*entry)
    out += [".SH SEE ALSO", "\\fBffmpeg\\fR(1), \\fBmelt\\fR(1), \\fBgst\\-launch\\-1.0\\fR(1)",
            "and /usr/share/doc/spumora/README.md"]
    return "\n".join(out) + "\n"


def completion(help_text):
    options, file_options, values = [], [], dict(FIXED_VALUES)
    for heading, lines in sections(help_text):
        if heading in ("", "Usage", "Examples", "Exit status"):
            continue
        for names, metavar, description in entries(lines):
            if not names[0].startswith("-"):
                continue
            options += names
            unnamed = [word for word in FIXED_VALUES.get(names[-1], "").split()
                       if not re.search(r"(?<![\w.-])" + re.escape(word) + r"(?![\w-])",
                                        " ".join(description))]
            if unnamed:
                sys.exit(f"help_pages.py: the help of {names[-1]} does not name " +
                         ", ".join(unnamed))
            if metavar in FILE_METAVARS:
                file_options += names
            choices = re.search(r": ([a-z-]+(?:\|[a-z-]+)+)$", description[0] if description else "")
            if metavar == "CHOICE" and choices:
                values[names[-1]] = choices.group(1).replace("|", " ")
    missing = sorted(set(values) - set(options))
    if missing:
        sys.exit("help_pages.py: the help text has no option " + ", ".join(missing))
    cases = "".join(f"    {name}) COMPREPLY=($(compgen -W '{words}' -- \"$cur\")); return ;;\n"
                    for name, words in sorted(values.items()))
    return f"""# bash completion for spumora-render, made from its --help text
_spumora_render() {{
  local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD - 1]}}
  case $prev in
{cases}    {"|".join(file_options)}) COMPREPLY=($(compgen -f -- "$cur")); return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '{" ".join(options)}' -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}}
complete -o filenames -F _spumora_render spumora-render
"""


def main():
    program, module, installed_module, man_path, completion_path = sys.argv[1:]
    help_text = run(program, "--module", module, "--help").replace(module, installed_module)
    version = run(program, "--version").split()[-1]
    # No name or time in the gzip header, so the same text gives the same file.
    with open(man_path, "wb") as raw, gzip.GzipFile("", "wb", 9, raw, mtime=0) as man:
        man.write(manual_page(help_text, version).encode())
    with open(completion_path, "w") as out:
        out.write(completion(help_text))


if __name__ == "__main__":
    main()
