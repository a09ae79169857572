"""Runs a Python test script so that every program it starts which this machine cannot run itself
(a build for another architecture) starts under the emulator: the script starts programs by path,
and no binfmt_misc registration may be there to start them.

Usage: emulated.py EMULATOR_COMMAND SCRIPT [ARGUMENT...], EMULATOR_COMMAND its words split by spaces.
"""
import runpy
import subprocess
import sys


def machine(path):
    """The ELF byte order and machine of the file at `path`, or None for any other file."""
    try:
        with open(path, "rb") as file:
            head = file.read(20)
    except OSError:
        return None
    if len(head) < 20 or head[:4] != b"\x7fELF":
        return None
    return head[5], head[18:20]


def main():
    emulator = sys.argv[1].split()
    script = sys.argv[2]
    host = machine(sys.executable)
    start = subprocess.Popen.__init__

    def start_emulated(self, args, *rest, **options):
        if isinstance(args, (list, tuple)) and args and machine(str(args[0])) not in (None, host):
            args = emulator + list(args)
        start(self, args, *rest, **options)

    subprocess.Popen.__init__ = start_emulated
    sys.argv = sys.argv[2:]
    runpy.run_path(script, run_name="__main__")


if __name__ == "__main__":
    main()
