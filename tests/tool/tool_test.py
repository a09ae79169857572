#!/usr/bin/env python3
"""End-to-end tests of the installed conf-reader and of the example programs, one group a run.

Usage: tool_test.py GROUP [--prefix DIR] [options]; see main(). Output is compared byte for byte
with the files under expected/ (NAME.out for standard output, NAME.err for standard error, an
absent file meaning nothing at all), but for --check's buffer figure, which depends on the string
table the library runs with and is held to a reader of that size instead (test_check_buffer);
--update rewrites them from what the tool prints now.

The tool and the example programs start under a launcher when one is given: the words of
$CONF_READER_TOOL_LAUNCHER (valgrind, say), then those of --launcher (the emulator of a build for
another architecture).
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EXPECTED = os.path.join(HERE, "expected")

FIX = "tests/tool/fixtures/"
IFACES = "examples/interfaces.rows"
SERVICES = "examples/services.rows"

# Cases compared with golden files: name, arguments (paths relative to the repository), status.
GOLDEN = {
    "output": [
        ("interfaces", [IFACES, "3"], 0),
        ("services", [SERVICES, "4"], 0),
        ("key", ["-k", "eth1", IFACES, "3"], 0),
        ("key_column", ["-c", "3", "-k", "root", SERVICES, "4"], 0),
        ("key_long_options", ["--key=ntp", "--key-column=0", "--fields=1,2", SERVICES, "4"], 0),
        ("key_first_of_two", ["-k", "web", FIX + "duplicate_keys.rows", "3"], 0),
        ("key_missing", ["-k", "eth9", IFACES, "3"], 1),
        ("fields_reordered", ["-f", "2,0", IFACES, "3"], 0),
        ("fields_repeated", [IFACES, "3", "-f", "0,0"], 0),
        ("separators_colon", ["-s", ":", FIX + "accounts.rows", "3"], 0),
        ("separators_tab_escape", ["--separators", "\\t", FIX + "tabs.rows", "2"], 0),
        ("escapes", ["-s", ":", FIX + "escapes.rows", "3"], 0),
        ("crlf_kept_by_default", [FIX + "crlf.rows", "2"], 0),
        ("crlf_split_by_escape", ["-s", " \\r", FIX + "crlf.rows", "2"], 0),
        ("no_final_newline", [FIX + "no_final_newline.rows", "2"], 0),
        ("empty_file", [FIX + "empty.rows", "3"], 1),
        ("comments_only", [FIX + "comments_only.rows", "3"], 1),
        ("short_row_cut", [FIX + "short_row.rows", "3"], 3),
        ("empty_column", [FIX + "empty_column.rows", "3"], 3),
        ("key_before_short_row", ["-k", "beta", FIX + "short_row.rows", "3"], 0),
        ("key_after_short_row", ["-k", "delta", FIX + "short_row.rows", "3"], 3),
        ("long_line", [FIX + "long_line.rows", "2"], 0),
        ("long_line_fields_repeated", ["-s", "", "-f", "0,0,0", FIX + "long_line.rows", "1"], 0),
        ("missing_file", [FIX + "missing.rows", "3"], 4),
        ("directory", [FIX.rstrip("/"), "3"], 4),
    ],
    "json": [
        ("json_interfaces", ["--json", IFACES, "3"], 0),
        ("json_key_fields", ["--json", "-k", "https", "-f", "3,1", SERVICES, "4"], 0),
        ("json_no_row", ["--json", "-k", "gopher", SERVICES, "4"], 1),
        ("json_short_row", ["--json", FIX + "short_row.rows", "3"], 3),
    ],
    "check": [
        ("check_well_formed", ["--check", SERVICES, "4"], 0),
        ("check_with_separators", ["--check", "-s", ":", FIX + "accounts.rows", "3"], 0),
        ("check_short_row", ["--check", FIX + "short_row.rows", "3"], 3),
        ("check_empty_column", ["--check", FIX + "empty_column.rows", "3"], 3),
        ("check_too_many_columns", ["--check", IFACES, "4"], 3),
        ("check_empty_file", ["--check", FIX + "empty.rows", "3"], 1),
        ("check_long_line", ["--check", FIX + "long_line.rows", "2"], 0),
        ("check_crlf", ["--check", FIX + "crlf.rows", "2"], 0),
        ("check_crlf_split", ["--check", "-s", " \\r", FIX + "crlf.rows", "2"], 0),
        ("check_crlf_after_comment", ["--check", FIX + "crlf_after_comment.rows", "2"], 0),
    ],
}

# The same through a pipe on standard input: name, arguments, status, the file piped in. A stream
# is read once, so the tool cannot look at a malformed line again to tell an empty column from a
# NUL byte, nor --check warn of long lines or CR LF.
STREAMS = [
    ("stream_interfaces", ["-", "3"], 0, IFACES),
    ("stream_fields", ["-f", "2,0", "-", "3"], 0, IFACES),
    ("stream_key", ["-k", "eth1", "-", "3"], 0, IFACES),
    ("stream_key_column", ["-c", "3", "-k", "root", "-", "4"], 0, SERVICES),
    ("stream_key_missing", ["-k", "eth9", "-", "3"], 1, IFACES),
    ("stream_key_before_short_row", ["-k", "beta", "-", "3"], 0, FIX + "short_row.rows"),
    ("stream_key_after_short_row", ["-k", "delta", "-", "3"], 3, FIX + "short_row.rows"),
    ("stream_short_row_cut", ["-", "3"], 3, FIX + "short_row.rows"),
    ("stream_empty_column", ["-", "3"], 3, FIX + "empty_column.rows"),
    ("stream_empty", ["-", "3"], 1, FIX + "empty.rows"),
    ("stream_json", ["--json", "-", "3"], 0, IFACES),
    ("stream_json_key_fields", ["--json", "-k", "https", "-f", "3,1", "-", "4"], 0, SERVICES),
    ("stream_json_short_row", ["--json", "-", "3"], 3, FIX + "short_row.rows"),
    ("stream_check", ["--check", "-", "4"], 0, SERVICES),
    ("stream_check_empty_column", ["--check", "-", "3"], 3, FIX + "empty_column.rows"),
    ("stream_check_long_line", ["--check", "-", "2"], 0, FIX + "long_line.rows"),
    ("stream_check_crlf", ["--check", "-", "2"], 0, FIX + "crlf.rows"),
]

# Bad command lines: arguments and the first line of the message on standard error.
USAGE = [
    ([], "conf-reader: needs FILE and COLUMNS"),
    ([IFACES], "conf-reader: needs FILE and COLUMNS"),
    ([IFACES, "3", "extra"], "conf-reader: takes only FILE and COLUMNS"),
    ([IFACES, "0"], "conf-reader: COLUMNS must be a number from 1 to 256, not '0'"),
    ([IFACES, "257"], "conf-reader: COLUMNS must be a number from 1 to 256, not '257'"),
    ([IFACES, "3x"], "conf-reader: COLUMNS must be a number from 1 to 256, not '3x'"),
    (["-k", "a", "-c", "3", IFACES, "3"], "conf-reader: -c: column 3 is outside a row of 3 columns"),
    (["-c", "1", IFACES, "3"], "conf-reader: -c needs -k"),
    (["-c", "+1", "-k", "a", IFACES, "3"], "conf-reader: -c: '+1' is not a column number"),
    (["-f", "0,,1", IFACES, "3"], "conf-reader: -f: '0,,1' is not a list of at most 256 column numbers"),
    (["-f", "0,", IFACES, "3"], "conf-reader: -f: '0,' is not a list of at most 256 column numbers"),
    (["-f", "0,3", IFACES, "3"], "conf-reader: -f: column 3 is outside a row of 3 columns"),
    (["-f", "x", IFACES, "3"], "conf-reader: -f: 'x' is not a column number"),
    (["-s", "\\q", IFACES, "3"],
     "conf-reader: -s: a backslash before 'q' is no escape: only \\t, \\n, \\r and \\\\ are"),
    (["-s", "\\\n", IFACES, "3"],
     "conf-reader: -s: a backslash before '\\n' is no escape: only \\t, \\n, \\r and \\\\ are"),
    (["-s", "x\\", IFACES, "3"],
     "conf-reader: -s: a backslash at the end is no escape: only \\t, \\n, \\r and \\\\ are"),
    (["-w", "-1", IFACES, "3"], "conf-reader: -w: '-1' is not a number of seconds"),
    (["-w", "99999999999", IFACES, "3"], "conf-reader: -w: '99999999999' is not a number of seconds"),
    (["-x", IFACES, "3"], "conf-reader: unknown option '-x'"),
    (["--bogus", IFACES, "3"], "conf-reader: unknown option '--bogus'"),
    ([IFACES, "3", "-k"], "conf-reader: option '-k' needs a value"),
    (["--json=yes", IFACES, "3"], "conf-reader: option '--json' takes no value"),
    (["-kx", "-y", IFACES, "3"], "conf-reader: unknown option '-y'"),
    (["--check", "--json", IFACES, "3"], "conf-reader: --check takes no -k, -f, --json or --watch"),
    (["--check", "-k", "a", IFACES, "3"], "conf-reader: --check takes no -k, -f, --json or --watch"),
    (["--watch", "-", "3"],
     "conf-reader: --watch reads FILE again when it changes, and '-' is a stream, read once"),
    (["-w", "0", "-", "3"], "conf-reader: -w waits for FILE to appear, and '-' is a stream, there already"),
    (["--watch", "-w", "5", "/dev/zero", "3"],
     "conf-reader: --watch reads FILE again when it changes, and '/dev/zero' is a stream, read once"),
    # arguments are shown as file names are: on one line, and inert on a terminal
    ([IFACES, "3\t"], "conf-reader: COLUMNS must be a number from 1 to 256, not '3\\t'"),
    (["-f", "0\n1", IFACES, "3"], "conf-reader: -f: '0\\n1' is not a column number"),
    (["-f", "0,,\r", IFACES, "3"],
     "conf-reader: -f: '0,,\\r' is not a list of at most 256 column numbers"),
    (["-c", "\\1", "-k", "a", IFACES, "3"], "conf-reader: -c: '\\\\1' is not a column number"),
    (["-w", "1\x7f", IFACES, "3"], "conf-reader: -w: '1\\x7F' is not a number of seconds"),
    (["-\x07", IFACES, "3"], "conf-reader: unknown option '-\\x07'"),
    (["--bogus\x9b", IFACES, "3"], "conf-reader: unknown option '--bogus\\xC2\\x9B'"),
]

LONG_OPTIONS = ["--separators", "--key", "--key-column", "--fields", "--json", "--wait",
                "--watch", "--check", "--help", "--version"]


# The words every start of the tool or of an example program begins with; set once, in main().
LAUNCHER = []


def command(program, args):
    return LAUNCHER + [program] + list(args)


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def run(tool, args, timeout=30, **kwargs):
    return subprocess.run(command(tool, args), cwd=ROOT, capture_output=True, timeout=timeout,
                          **kwargs)


def figure_free(text):
    """--check's verdict with its buffer figure, which the string table decides, left out."""
    return re.sub(rb"a reader buffer of \d+ bytes", b"a reader buffer of _ bytes", text)


def verdict(name, rows):
    """--check's verdict on a well-formed file, as figure_free leaves it."""
    name = name if isinstance(name, bytes) else name.encode()
    return b"%s: well formed, %d row%s; a reader buffer of _ bytes holds every row\n" % (
        name, rows, b"" if rows == 1 else b"s")


def golden_compare(name, stream, actual, update):
    path = os.path.join(EXPECTED, f"{name}.{stream}")
    if update:
        if actual:
            with open(path, "wb") as f:
                f.write(actual)
        elif os.path.exists(path):
            os.remove(path)
        return
    wanted = b""
    if os.path.exists(path):
        with open(path, "rb") as f:
            wanted = f.read()
    expect(figure_free(actual) == figure_free(wanted), f"{name}: standard {'output' if stream == 'out' else 'error'}:\n"
                             f"  got      {actual!r}\n  expected {wanted!r}")


def test_golden(tool, group, update):
    for name, args, status in GOLDEN[group]:
        done = run(tool, args)
        expect(done.returncode == status, f"{name}: status {done.returncode}, expected {status}: "
                                          f"{done.stderr!r}")
        golden_compare(name, "out", done.stdout, update)
        golden_compare(name, "err", done.stderr, update)
        if group == "json" and status in (0, 1):
            json.loads(done.stdout.decode("utf-8"))  # what --json prints always parses


def test_output_unwritable(tool):
    """Rows that cannot be written are a failure, not a silent success, whether they fail at the
    end or in the middle of a listing larger than the output's buffer."""
    with tempfile.TemporaryDirectory() as directory:
        large = os.path.join(directory, "large.rows")
        with open(large, "w") as f:
            f.writelines(f"host{i:06} up 1500\n" for i in range(20000))
        for args in ([IFACES, "3"], [large, "3"], ["--json", large, "3"]):
            with open("/dev/full", "wb") as full:
                done = subprocess.run(command(tool, args), cwd=ROOT, stdout=full,
                                      stderr=subprocess.PIPE, timeout=30)
            wanted = b"conf-reader: standard output: No space left on device\n"
            expect((done.returncode, done.stderr) == (4, wanted),
                   f"{args} to /dev/full: {done.returncode} {done.stderr!r}")


# File names as messages show them: (the name's bytes, as shown).
NAMES = [
    (b"plain.rows", b"plain.rows"),
    (b"new\nline.rows", b"new\\nline.rows"),
    (b"tab\tand\rreturn", b"tab\\tand\\rreturn"),
    (b"esc\x1b[2J.rows", b"esc\\x1B[2J.rows"),
    (b"del\x7f", b"del\\x7F"),
    (b"back\\slash", b"back\\\\slash"),
    (b"caf\xc3\xa9", b"caf\xc3\xa9"),      # well-formed UTF-8 as it is
    (b"c1 \xc2\x9b", b"c1 \\xC2\\x9B"),  # U+009B, which a terminal may take for CSI
    (b"lone \xe9", b"lone \\xE9"),
]


def test_names(tool):
    """No file name splits a message or reaches the terminal as a control sequence, in any of
    the tool's messages, nor a key."""
    with tempfile.TemporaryDirectory() as directory:
        for raw, shown in NAMES:
            path = os.path.join(os.fsencode(directory), raw)
            named = os.fsencode(directory) + b"/" + shown
            with open(path, "wb") as f:
                f.write(b"a 1\nshort\n")
            cases = [  # arguments, status, standard output, standard error
                ([path, b"2"], 3, b"a\t1\n\n",
                 b"conf-reader: %s:2: malformed line: Found 1 columns instead of 2.\n" % named),
                ([b"--check", path, b"1"], 0, verdict(named, 2), b""),
                ([b"-k", b"x\ny", path, b"1"], 1, b"",
                 b"conf-reader: %s: no row with 'x\\ny' in column 0\n" % named),
            ]
            for args, status, out, err in cases:
                done = run(tool, args)
                expect((done.returncode, figure_free(done.stdout), done.stderr) == (status, out, err),
                       f"{args}: {done.returncode} {done.stdout!r} {done.stderr!r}")
            os.remove(path)
            done = run(tool, [path, b"2"])
            expect(done.stderr == b"conf-reader: %s: No such file or directory\n" % named,
                   f"{raw!r} missing: {done.stderr!r}")


def test_stream_golden(tool, update):
    for name, args, status, piped in STREAMS:
        with open(os.path.join(ROOT, piped), "rb") as f:
            done = run(tool, args, input=f.read())
        expect(done.returncode == status, f"{name}: status {done.returncode}, expected {status}: "
                                          f"{done.stderr!r}")
        golden_compare(name, "out", done.stdout, update)
        golden_compare(name, "err", done.stderr, update)


ROWS = b"# a stream\na 1\nb 2\n"
LISTED = {"": b"a\t1\nb\t2\n", "--json": b'[\n  ["a", "1"],\n  ["b", "2"]\n]\n', "-k": b"b\t2\n",
          "--check": "{name}: well formed, 2 rows; a reader buffer of _ bytes holds every row\n"}


def stream_run(tool, mode, path, feed, **kwargs):
    """Runs the tool on the stream at `path` while `feed` writes ROWS into it; answers the run and
    checks that it listed the rows."""
    args = {"": [], "--json": ["--json"], "-k": ["-k", "b"], "--check": ["--check"]}[mode]
    writer = threading.Thread(target=feed)
    writer.start()
    try:
        done = run(tool, args + [path, "2"], timeout=10, **kwargs)
    finally:
        writer.join()
    wanted = LISTED[mode]
    wanted = wanted.format(name=path).encode() if isinstance(wanted, str) else wanted
    expect((done.returncode, figure_free(done.stdout), done.stderr) == (0, wanted, b""),
           f"{mode} {path}: {done.returncode} {done.stdout!r} {done.stderr!r}")


def test_sources(tool):
    """A FIFO, a socket or a device named as FILE is read as a stream, as are a pipe named by
    /dev/stdin or /dev/fd/N; --watch and -w refuse one at once, before a FIFO's open would wait
    for a writer. /dev/null reads as an empty file."""
    with tempfile.TemporaryDirectory() as directory:
        fifo = os.path.join(directory, "fifo.rows")
        os.mkfifo(fifo)
        sock = os.path.join(directory, "socket.rows")
        server = socket.socket(socket.AF_UNIX)
        try:
            server.bind(sock)
            server.listen(1)

            def to_fifo():
                with open(fifo, "wb") as f:
                    f.write(ROWS)

            def to_socket():
                connection, _ = server.accept()
                with connection:
                    connection.sendall(ROWS)

            for mode in LISTED:
                stream_run(tool, mode, fifo, to_fifo)
                stream_run(tool, mode, sock, to_socket)
                stream_run(tool, mode, "/dev/stdin", lambda: None, input=ROWS)
                # A pipe by name, as a shell's <(...) hands it over.
                ends = os.pipe()
                try:
                    def to_pipe():
                        os.write(ends[1], ROWS)
                        os.close(ends[1])
                    stream_run(tool, mode, f"/dev/fd/{ends[0]}", to_pipe, pass_fds=[ends[0]])
                finally:
                    os.close(ends[0])
            for path in (fifo, sock):
                for mode, message in ((["--watch"], f"--watch reads FILE again when it changes, "
                                                    f"and '{path}' is a stream, read once"),
                                      (["-w", "2"], f"-w waits for FILE to appear, and '{path}' "
                                                    f"is a stream, there already")):
                    done = run(tool, mode + [path, "2"], timeout=10)
                    first = done.stderr.decode().split("\n")[0]
                    expect((done.returncode, done.stdout, first) ==
                           (2, b"", f"conf-reader: {message}"),
                           f"{mode} {path}: {done.returncode} {done.stdout!r} {done.stderr!r}")
        finally:
            server.close()
        done = run(tool, [sock, "2"])
        expect((done.returncode, done.stderr) ==
               (4, f"conf-reader: {sock}: Connection refused\n".encode()),
               f"a socket with no server: {done.returncode} {done.stderr!r}")
    # A terminal, to the end-of-file character typed at a line's start.
    master, terminal = os.openpty()
    try:
        stream_run(tool, "", os.ttyname(terminal), lambda: os.write(master, ROWS + b"\x04"))
    finally:
        os.close(terminal)
        os.close(master)
    # A device of endless NUL bytes is a malformed first line, which the tool cannot look at.
    done = run(tool, ["/dev/zero", "2"])
    expect((done.returncode, done.stdout, done.stderr) ==
           (3, b"\n", b"conf-reader: /dev/zero:1: malformed line: an empty column or a NUL byte\n"),
           f"/dev/zero: {done.returncode} {done.stdout!r} {done.stderr!r}")
    for mode, out in (([], b""), (["--json"], b"[]\n"), (["--check"], b"")):
        done = run(tool, mode + ["/dev/null", "2"])
        expect((done.returncode, done.stdout, done.stderr) ==
               (1, out, b"conf-reader: /dev/null: no rows\n"),
               f"{mode} /dev/null: {done.returncode} {done.stdout!r} {done.stderr!r}")


def peak_memory(tool, lines):
    """The tool's peak resident set in KiB, listing `lines` lines piped into it."""
    process = subprocess.Popen(command(tool, ["-", "2"]), cwd=ROOT, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL)
    block = b"".join(b"host%07d %d\n" % (i, i % 9000) for i in range(1000))
    for _ in range(lines // 1000):
        process.stdin.write(block)
    process.stdin.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    expect(process.returncode == 0, f"{lines} lines piped in: status {process.returncode}")
    return usage.ru_maxrss


def test_stream_memory(tool):
    """A stream's listing takes the same memory however long the stream: 1,000,000 lines in no
    more than 1,000 take, within a loose margin (an emulator's or a sanitizer's own included)."""
    short, long = peak_memory(tool, 1000), peak_memory(tool, 1000000)
    expect(long <= short + 512, f"a listing of 1,000,000 lines peaked at {long} KiB, "
                                f"one of 1,000 at {short} KiB")


def test_versions(tool):
    """Every listing is the whole of one version of a file replaced by rename while it is read,
    and so is every check's count."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "table.rows")
        versions = []
        for name, count in (("a", 60000), ("b", 50000)):
            source = os.path.join(directory, f"{name}.rows")
            with open(source, "w") as f:
                f.writelines(f"{name}{i} {i}\n" for i in range(count))
            listing = "".join(f"{name}{i}\t{i}\n" for i in range(count)).encode()
            versions.append((source, listing, verdict(path, count)))
        os.link(versions[0][0], path)
        stop = threading.Event()

        def replace():
            """Bursts of renames, a few milliseconds apart, with pauses in which a check can end."""
            turn = 0
            while not stop.is_set():
                turn += 1
                os.link(versions[turn % 2][0], path + ".new")
                os.replace(path + ".new", path)
                time.sleep(0.05 if turn % 10 == 0 else 0.002)

        writer = threading.Thread(target=replace)
        writer.start()
        try:
            for _ in range(10):
                done = run(tool, [path, "2"])
                expect(done.returncode == 0 and any(done.stdout == v[1] for v in versions),
                       f"a listing of {len(done.stdout)} bytes, status {done.returncode}, is "
                       f"not one version of the file: {done.stderr!r}")
                done = run(tool, ["--check", path, "2"])
                kept_changing = f"conf-reader: {path}: the file kept changing while it was read\n"
                expect((done.returncode == 0 and any(figure_free(done.stdout) == v[2]
                                                     for v in versions)) or
                       (done.returncode == 4 and done.stderr == kept_changing.encode()),
                       f"a check said {done.stdout!r}, {done.stderr!r}")
        finally:
            stop.set()
            writer.join()


# Lines around the 511-byte piece: (bytes, its line feed counted, whether a line feed ends it,
# the pieces the library reads it as).
PIECES = [
    (511, True, 1),  # 510 characters and the line feed fill one read
    (512, True, 2),  # the line feed is read alone, as an empty line
    (1022, True, 2),
    (1023, True, 3),
    (100001, True, 196),
    (511, False, 1),  # the file's last line, with no line feed
    (520, False, 2),
    (1100, False, 3),
]


def long_line(length):
    """A line in which any five bytes or more hold two columns, so that every piece is a row."""
    return ("kk vv " * (length // 6 + 1))[:length - 5] + "zz zz"


def test_check_pieces(tool):
    """--check names each line read in pieces, and numbers lines as the library does: the line
    after the pieces is where the library's own message puts it."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "pieces.rows")
        for length, fed, pieces in PIECES:
            with open(path, "w") as f:
                f.write("head 0\n" + long_line(length - fed) + ("\nshort\n" if fed else ""))
            warning = ""
            if pieces > 1:
                warning = (f"conf-reader: {path}:2: warning: line of {length} bytes read as "
                           f"{pieces} pieces of at most 511 bytes, each parsed as a line\n")
            if fed:
                wanted = (3, b"", warning + f"conf-reader: {path}:{2 + pieces}: malformed line: "
                                            f"Found 1 columns instead of 2.\n")
            else:
                wanted = (0, verdict(path, 1 + pieces), warning)
            done = run(tool, ["--check", path, "2"])
            got = (done.returncode, figure_free(done.stdout), done.stderr.decode())
            expect(got == wanted, f"a line of {length} bytes: {got!r}, expected {wanted!r}")


# Files whose largest row is not their last: (text, separators, columns, the line of that row).
BUFFERS = [
    ("a b\n# a comment longer than any row\nlonger-row with-more-text\nc d\n", " ", 2, 3),
    ("a:b:c:d:e:f:g\nname:x:1000:1000:a long field:/home/name:/bin/sh\nz:y:x:w:v:u:t\n", ":", 7,
     2),
    ("a\n" + "z" * 510 + "\nb\n", " ", 1, 2),  # the largest row a line can give
]


def test_check_buffer(tool, reader_in):
    """--check's buffer figure is the least a caller's reader needs for the whole file: a pass in a
    buffer of that size reads every row, and one a byte smaller fails at the largest row."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "sized.rows")
        for text, separators, columns, largest in BUFFERS:
            with open(path, "w") as f:
                f.write(text)
            done = run(tool, ["--check", "-s", separators, path, str(columns)])
            found = re.search(rb"a reader buffer of (\d+) bytes", done.stdout)
            expect(done.returncode == 0 and found, f"{text!r}: {done.stdout!r} {done.stderr!r}")
            size = int(found.group(1))
            # every row handed out (the line word then means nothing), or no room at the largest
            for given, wanted in ((size, ["40750003"]), (size - 1, ["40750001", str(largest)])):
                passed = subprocess.run(command(reader_in, [path, str(columns), separators, str(given)]),
                                        capture_output=True, text=True)
                last = (passed.stdout.splitlines() or [""])[-1].split()
                expect(last[:len(wanted)] == wanted,
                       f"{text!r}: a pass in {given} of the {size} bytes named: {passed!r}")


def nul_in_second_piece():
    """A line of two pieces whose second holds a NUL byte: the library's line 3, after line 1."""
    text = long_line(1000).encode()
    return b"head 0\n" + text[:600] + b"\0" + text[601:] + b"\n"


# Lines holding a NUL byte: (the file, columns, the listing, the messages after "NAME:", those
# --check writes before them). The library prints no more than "Error on line N." for such a line,
# as for an empty column: the tool tells the two apart by its own look at the line. Each exits
# with status 3.
NUL_BYTES = [
    # at a data line's start, where the line was once read as no row at all
    (b"\0a b c\ng h i\n", 3, b"\n", [b"1: malformed line: a NUL byte"], []),
    # after a row's columns, where the line was once read as a whole row
    (b"alpha 1\nbeta 2\0tail\n", 2, b"alpha\t1\n\n", [b"2: malformed line: a NUL byte"], []),
    # short of a column, where the library once counted the columns before the NUL
    (b"alpha\0 1\n", 2, b"\n", [b"1: malformed line: a NUL byte"], []),
    # in the second piece of a long line, which is a line of its own
    (nul_in_second_piece(), 2, b"head\t0\nkk\tvv\n\n", [b"3: malformed line: a NUL byte"],
     [b"2: warning: line of 1001 bytes read as 2 pieces of at most 511 bytes, each parsed as a "
      b"line"]),
    # a comment keeps its NUL byte, and the line the reading ends at is the one looked at
    (b"# a NUL\0 in a comment\nalpha 1 \n", 3, b"\n", [b"2: malformed line: an empty column"],
     []),
]


def test_nul_bytes(tool):
    """A data line holding a NUL byte is malformed, in the listing and in --check, and the
    message names the byte."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "nul.rows")
        for text, columns, out, messages, warnings in NUL_BYTES:
            with open(path, "wb") as f:
                f.write(text)
            for mode, wanted_out, said in (([], out, messages),
                                           (["--check"], b"", warnings + messages)):
                err = b"".join(b"conf-reader: %s:%s\n" % (path.encode(), m) for m in said)
                done = run(tool, mode + [path, str(columns)])
                got = (done.returncode, done.stdout, done.stderr)
                expect(got == (3, wanted_out, err), f"{mode} {text[:40]!r}: {got!r}")


def test_usage(tool, version):
    for args, message in USAGE:
        done = run(tool, args)
        first = done.stderr.decode().split("\n")[0]
        expect(done.returncode == 2 and first == message and done.stdout == b"",
               f"{args}: status {done.returncode}, message {first!r}, expected {message!r}")
    done = run(tool, ["--help"])
    text = done.stdout.decode()
    expect(done.returncode == 0 and text.startswith("Usage: conf-reader"), "--help")
    for option in LONG_OPTIONS:
        expect(option in text, f"--help does not mention {option}")
    done = run(tool, ["--version"])
    expect(done.returncode == 0 and done.stdout == f"conf-reader {version}\n".encode(),
           f"--version printed {done.stdout!r}")


# Column texts that stress the JSON writer: (bytes in the file, the string a parser must read).
JSON_TEXTS = [
    (b"plain", "plain"),
    (b'say "hi"', 'say "hi"'),
    (b"back\\slash", "back\\slash"),
    (b"\x01\x08\x0c\x1f\x7f", "\x01\x08\x0c\x1f\x7f"),
    (b"carriage\r", "carriage\r"),
    (b"caf\xc3\xa9", "caf\u00e9"),
    (b"\xe2\x82\xac and \xf0\x9f\x98\x80", "\u20ac and \U0001f600"),
    (b"lone \xe9", "lone \u00e9"),
    (b"\x80 continuation", "\u0080 continuation"),
    (b"overlong \xc0\xaf", "overlong \u00c0\u00af"),
    (b"surrogate \xed\xa0\x80", "surrogate \u00ed\u00a0\u0080"),
    (b"too high \xf4\x90\x80\x80", "too high \u00f4\u0090\u0080\u0080"),
    (b"cut \xe2\x82", "cut \u00e2\u0082"),
    (b"cut \xe2\x82x", "cut \u00e2\u0082x"),
    (b"\xff\xfe", "\u00ff\u00fe"),
]


def json_fixture(directory):
    path = os.path.join(directory, "texts.rows")
    with open(path, "wb") as f:
        for i, (raw, _) in enumerate(JSON_TEXTS):
            f.write(b"%d\t%s\n" % (i, raw))
    return path, [[str(i), text] for i, (_, text) in enumerate(JSON_TEXTS)]


def test_json_texts(tool, jq):
    with tempfile.TemporaryDirectory() as directory:
        path, rows = json_fixture(directory)
        done = run(tool, ["--json", "-s", "\\t", path, "2"])
        expect(done.returncode == 0, f"status {done.returncode}: {done.stderr!r}")
        text = done.stdout.decode("utf-8")  # strict: the output itself is well-formed UTF-8
        parsed = json.loads(text)
        for got, wanted in zip(parsed, rows):
            expect(got == wanted, f"row {wanted[0]}: read back {got!r}, expected {wanted!r}")
        expect(len(parsed) == len(rows), f"{len(parsed)} rows read back")
        again = subprocess.run([jq, "-c", "."], input=done.stdout, capture_output=True)
        expect(again.returncode == 0, f"jq refused the output: {again.stderr!r}")
        expect(json.loads(again.stdout) == rows, "jq read the rows differently")
        port = subprocess.run(command(tool, ["--json", "-k", "ntp", SERVICES, "4"]), cwd=ROOT,
                              capture_output=True)
        first = subprocess.run([jq, "-r", ".[0][1]"], input=port.stdout, capture_output=True)
        expect(first.stdout == b"123\n", f"jq found {first.stdout!r} for ntp's port")


def write_rows(path, text, stamp):
    """Replaces `path` the way writers should, by rename, with a modification time of its own."""
    fresh = path + ".new"
    with open(fresh, "w") as f:
        f.write(text)
    os.utime(fresh, (stamp, stamp))
    os.replace(fresh, path)


def test_wait(tool):
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "late.rows")
        began = time.monotonic()
        done = run(tool, ["-w", "1", path, "2"])
        spent = time.monotonic() - began
        expect(done.returncode == 4 and done.stderr.endswith(b": No such file or directory\n"),
               f"-w 1 on a missing file: status {done.returncode}, {done.stderr!r}")
        expect(0.8 < spent < 10, f"-w 1 gave up after {spent:.1f} s, not about one second")

        # A path that comes to name a FIFO is not a file to wait for.
        timer = threading.Timer(1.0, os.mkfifo, (path,))
        timer.start()
        done = run(tool, ["-w", "20", path, "2"])
        timer.join()
        os.remove(path)
        expect((done.returncode, done.stderr) ==
               (4, f"conf-reader: {path}: not a regular file, which -w and --watch need\n".encode()),
               f"-w 20 on a FIFO made after a second: {done.returncode}, {done.stderr!r}")

        for mode, out in (([], b"a\t1\n"), (["--check"], verdict(path, 1))):
            timer = threading.Timer(1.0, write_rows, (path, "a 1\n", time.time()))
            timer.start()
            done = run(tool, mode + ["--wait", "20", path, "2"])
            timer.join()
            os.remove(path)
            expect(done.returncode == 0 and figure_free(done.stdout) == out,
                   f"{mode} -w 20 on a file made after a second: {done.returncode}, "
                   f"{done.stdout!r}, {done.stderr!r}")


class Watched:
    """A running --watch, its output gathered by threads so that a test can wait for it."""

    def __init__(self, tool, args):
        self.process = subprocess.Popen(command(tool, args), cwd=ROOT, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.streams = {"out": bytearray(), "err": bytearray()}
        self.lock = threading.Lock()
        self.readers = [threading.Thread(target=self.gather, args=(pipe, self.streams[name]))
                        for name, pipe in (("out", self.process.stdout),
                                           ("err", self.process.stderr))]
        for reader in self.readers:
            reader.start()

    def gather(self, pipe, into):
        for chunk in iter(lambda: pipe.read1(4096), b""):
            with self.lock:
                into.extend(chunk)

    def wait_for(self, stream, wanted, what, bound=6.0):
        """Waits until the stream reads `wanted` so far, within a loose bound."""
        deadline = time.monotonic() + bound
        while time.monotonic() < deadline:
            with self.lock:
                now = bytes(self.streams[stream])
            if now == wanted:
                return
            time.sleep(0.05)
        self.stop(signal.SIGKILL)
        raise Failure(f"{what}: standard {stream} reads {now!r}, expected {wanted!r}")

    def stop(self, signo, bound=3.0):
        """Sends `signo` and answers the exit status, which must come within `bound` seconds."""
        self.process.send_signal(signo)
        try:
            status = self.process.wait(timeout=bound)
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = self.process.wait()
            raise Failure(f"no exit within {bound} s of signal {signo}")
        for reader in self.readers:
            reader.join()
        return status


def test_watch_edits(tool, directory):
    """Each edit is a new file renamed over the old one; each pass is printed after an empty line,
    a pass cut by a malformed line ends with one more, failed passes are reported and the watch
    goes on, and SIGTERM ends it cleanly."""
    path = os.path.join(directory, "watched.rows")
    stamp = time.time() - 1000
    write_rows(path, "a 1\nb 2\n", stamp)
    watched = Watched(tool, ["--watch", path, "2"])
    out, err = b"a\t1\nb\t2\n", b""
    watched.wait_for("out", out, "first pass")
    edits = [  # new contents, what standard output adds, what standard error adds
        ("a 1\nc 3\n", b"\na\t1\nc\t3\n", b""),
        ("broken\nc 3\n", b"\n\n", b":1: malformed line: Found 1 columns instead of 2.\n"),
        ("d 4\nbroken\n", b"\nd\t4\n\n", b":2: malformed line: Found 1 columns instead of 2.\n"),
        ("d 4\n", b"\nd\t4\n", b""),
        ("# emptied\n", b"\n", b": no rows\n"),
        ("e 5\n", b"\ne\t5\n", b""),
    ]
    for step, (text, more_out, more_err) in enumerate(edits, 1):
        write_rows(path, text, stamp + 10 * step)
        out += more_out
        err += b"conf-reader: %s%s" % (path.encode(), more_err) if more_err else b""
        watched.wait_for("err", err, f"edit {step} {text!r}")
        watched.wait_for("out", out, f"edit {step} {text!r}")
    status = watched.stop(signal.SIGTERM)
    expect(status == 0, f"SIGTERM: status {status}")


def test_watch_json_key(tool, directory):
    """With --json and -k every pass is a JSON text of its own, and SIGINT ends the watch."""
    path = os.path.join(directory, "keyed.rows")
    stamp = time.time() - 1000
    write_rows(path, "eth0 up 1500\neth1 down 9000\n", stamp)
    watched = Watched(tool, ["--watch", "--json", "-k", "eth1", path, "3"])
    first = b'[\n  ["eth1", "down", "9000"]\n]\n'
    watched.wait_for("out", first, "first pass")
    write_rows(path, "eth1 up 9000\n", stamp + 10)
    second = b'[\n  ["eth1", "up", "9000"]\n]\n'
    watched.wait_for("out", first + second, "after the edit")
    status = watched.stop(signal.SIGINT)
    expect(status == 0, f"SIGINT: status {status}")
    decoder, text, at, passes = json.JSONDecoder(), (first + second).decode(), 0, []
    while at < len(text):
        value, at = decoder.raw_decode(text, at)
        passes.append(value)
        at += len(text[at:]) - len(text[at:].lstrip())
    expect(passes == [[["eth1", "down", "9000"]], [["eth1", "up", "9000"]]], f"{passes!r}")


# Watches that a signal ends before any rows were listed: (the file, or None for none, options,
# the signal, the exit status, standard output, standard error after the file's name). The status
# is that of the last pass, or of the missing file when the signal ended the wait for it.
NOTHING_LISTED = [
    (None, ["-w", "20"], signal.SIGINT, 4, b"", b": No such file or directory\n"),
    (None, ["-w", "20"], signal.SIGTERM, 4, b"", b": No such file or directory\n"),
    (None, [], signal.SIGINT, 4, b"", b": No such file or directory\n"),
    ("broken\n", [], signal.SIGTERM, 3, b"\n",
     b":1: malformed line: Found 1 columns instead of 2.\n"),
]


def test_watch_nothing_listed(tool, directory):
    """SIGINT and SIGTERM end a watch at once, in the wait of -w too, and its exit status says
    that nothing was listed."""
    path = os.path.join(directory, "unlisted.rows")
    for text, options, signo, status, out, err in NOTHING_LISTED:
        if text is not None:
            write_rows(path, text, time.time() - 1000)
        err = b"conf-reader: " + path.encode() + err
        watched = Watched(tool, ["--watch"] + options + [path, "2"])
        if options:
            # Well into the wait, which prints nothing: a launcher (valgrind, an emulator) takes
            # seconds to start the tool, which meanwhile dies of the signal as any program does.
            time.sleep(6.0 if LAUNCHER else 1.2)
        else:
            watched.wait_for("err", err, "the first pass")
        got = watched.stop(signo)
        got = (got, bytes(watched.streams["out"]), bytes(watched.streams["err"]))
        expect(got == (status, out, err), f"{options} {text!r}, signal {signo}: {got!r}")
        if text is not None:
            os.remove(path)


def test_watch(tool):
    with tempfile.TemporaryDirectory() as directory:
        test_watch_edits(tool, directory)
        test_watch_json_key(tool, directory)
        test_watch_nothing_listed(tool, directory)


def test_install(cmake, build, prefix, dirs, run_path):
    shutil.rmtree(prefix, ignore_errors=True)
    done = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True)
    expect(done.returncode == 0, f"cmake --install: {done.stderr!r}")
    bindir, libdir, mandir = dirs
    for name in (f"{bindir}/conf-reader", f"{mandir}/man1/conf-reader.1",
                 f"{mandir}/man3/conf_reader.3", f"{libdir}/libconf_reader.so",
                 "include/conf_reader.h"):
        expect(os.path.exists(os.path.join(prefix, name)), f"not installed: {name}")
    tool = os.path.join(prefix, bindir, "conf-reader")
    # Found by its own run path: no folder on LD_LIBRARY_PATH may hold the library. A platform's
    # string table outside the loader's folders may be found there, as the loader would find it.
    # An install without run paths (as for system packages) is found through LD_LIBRARY_PATH.
    environment = dict(os.environ)
    kept = [d for d in os.environ.get("LD_LIBRARY_PATH", "").split(":")
            if d and not os.path.exists(os.path.join(d, "libconf_reader.so"))]
    found_by = "its own run path"
    if not run_path:
        kept.insert(0, os.path.join(prefix, libdir))
        found_by = "LD_LIBRARY_PATH"
    environment["LD_LIBRARY_PATH"] = ":".join(kept)
    done = run(tool, [IFACES, "3", "-k", "lo"], env=environment)
    expect(done.returncode == 0 and done.stdout == b"lo\tup\t65536\n",
           f"the installed tool, found its library by {found_by}: {done.stderr!r}")
    if shutil.which("readelf"):
        def dynamic(path):
            return subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
        if run_path:
            expect(f"[$ORIGIN/../{libdir}]" in dynamic(tool),
                   "the run path is not $ORIGIN/../" + libdir)
        else:
            for path in (tool, os.path.join(prefix, libdir, "libconf_reader.so")):
                expect("PATH)" not in dynamic(path), f"{path} has a run path")


def test_examples(list_rows, service_port):
    cases = [  # program, arguments, status, standard output
        (list_rows, [IFACES, "3"], 0, b"eth0\tup\t1500\neth1\tdown\t9000\nwlan0\tup\t1500\n"
                                      b"lo\tup\t65536\n"),
        (list_rows, [IFACES, "3", "wlan0"], 0, b"wlan0\tup\t1500\n"),
        (list_rows, [IFACES, "3", "eth9"], 1, b""),
        (service_port, [SERVICES, "ssh", "postgres", "ntp"], 0,
         b"ssh 22/tcp\npostgres 5432/tcp\nntp 123/udp\n"),
        (service_port, [SERVICES, "gopher", "https"], 1, b"https 443/tcp\n"),
    ]
    for program, args, status, out in cases:
        done = run(program, args)
        expect((done.returncode, done.stdout) == (status, out),
               f"{os.path.basename(program)} {args}: {done.returncode} {done.stdout!r} "
               f"{done.stderr!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["install", "output", "json", "check", "nul_bytes",
                                          "usage", "json_texts", "names", "sources", "streams",
                                          "versions", "wait", "watch", "examples"])
    parser.add_argument("--prefix", help="the install prefix the tool runs from")
    parser.add_argument("--dirs", nargs=3, default=["bin", "lib", "share/man"],
                        metavar=("BINDIR", "LIBDIR", "MANDIR"))
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--build", help="the build tree to install")
    parser.add_argument("--version", help="the version --version must print")
    parser.add_argument("--jq", help="jq, to read the JSON back with a second parser")
    parser.add_argument("--examples", nargs=2, metavar=("LIST_ROWS", "SERVICE_PORT"))
    parser.add_argument("--reader-in", help="the program that passes over a file in a reader of a "
                                            "given size")
    parser.add_argument("--no-run-path", action="store_true",
                        help="the install is for a system package: nothing has a run path")
    parser.add_argument("--launcher", default="",
                        help="the words, split by spaces, that start the programs tested")
    parser.add_argument("--update", action="store_true", help="rewrite the golden files")
    options = parser.parse_args()
    LAUNCHER.extend(os.environ.get("CONF_READER_TOOL_LAUNCHER", "").split())
    LAUNCHER.extend(options.launcher.split())
    tool = os.path.join(options.prefix or "", options.dirs[0], "conf-reader")
    group = options.group
    try:
        if group == "install":
            test_install(options.cmake, options.build, options.prefix, options.dirs,
                         not options.no_run_path)
        elif group in GOLDEN:
            test_golden(tool, group, options.update)
            if group == "output":
                test_output_unwritable(tool)
            if group == "check":
                test_check_pieces(tool)
                test_check_buffer(tool, options.reader_in)
        elif group == "nul_bytes":
            test_nul_bytes(tool)
        elif group == "usage":
            test_usage(tool, options.version)
        elif group == "json_texts":
            expect(options.jq is not None, "jq is needed to read the JSON back: install jq")
            test_json_texts(tool, options.jq)
        elif group == "names":
            test_names(tool)
        elif group == "sources":
            test_sources(tool)
        elif group == "streams":
            test_stream_golden(tool, options.update)
            test_stream_memory(tool)
        elif group == "versions":
            test_versions(tool)
        elif group == "wait":
            test_wait(tool)
        elif group == "watch":
            test_watch(tool)
        else:
            test_examples(*options.examples)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print(f"ok: {group}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
