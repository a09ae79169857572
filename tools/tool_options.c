/* tool_options.c: parsing and checking conf-reader's command line; every refusal says why. */
#include "tool_options.h"

#include <errno.h>
#include <getopt.h>
#include <stdlib.h>
#include <string.h>

#include "tool_name.h"
#include "tool_utf8.h"

/* A limit's value as a string literal, for the messages that quote it. */
#define LIMIT_TEXT(limit) LIMIT_TEXT_(limit)
/* The second step lets the argument expand before # quotes it: with a limit defined as 256 the
   message says 256, where # applied at once would give the macro's name. The limit has to be a
   macro for a plain number. */
#define LIMIT_TEXT_(limit) #limit

/* Numbered from 256, past every character value, so that a long option without a letter can't be
   mistaken for a short one in option_take. */
enum { OPT_JSON = 256, OPT_WATCH, OPT_CHECK, OPT_VERSION };

/* A null flag makes getopt_long return the last member, so a long option with a letter lands in
   the same case of option_take as its short form. The row of zeros ends the table. */
static const struct option long_options[] = {{"separators", required_argument, 0, 's'},
                                             {"key", required_argument, 0, 'k'},
                                             {"key-column", required_argument, 0, 'c'},
                                             {"fields", required_argument, 0, 'f'},
                                             {"wait", required_argument, 0, 'w'},
                                             {"json", no_argument, 0, OPT_JSON},
                                             {"watch", no_argument, 0, OPT_WATCH},
                                             {"check", no_argument, 0, OPT_CHECK},
                                             {"help", no_argument, 0, 'h'},
                                             {"version", no_argument, 0, OPT_VERSION},
                                             {0, 0, 0, 0}};

/* Every refusal ends so. */
#define TRY_HELP "\nTry 'conf-reader --help'.\n"

/* Answers -1 so that a caller can refuse and return in one statement. The message is passed as an
   argument, not as the format, so a percent sign in it is harmless. */
static int refuse(const char *message) {
    fprintf(stderr, "conf-reader: %s" TRY_HELP, message);
    return -1;
}

/* "-f: column 3 is outside a row of 3 columns" */
static int refuse_outside(const char *option, int32_t column, int32_t columns) {
    fprintf(stderr, "conf-reader: %s: column %d is outside a row of %d columns" TRY_HELP, option,
            (int)column, (int)columns);
    return -1;
}

/* A refusal that shows `length` bytes of the command line, escaped as file names are (see
 * tool_name.h), so that no argument can split the message or drive the terminal. */
static int refuse_showing(const char *before, const char *shown, size_t length, const char *after) {
    fprintf(stderr, "conf-reader: %s", before);
    tool_name_write_part(stderr, shown, length);
    fprintf(stderr, "%s" TRY_HELP, after);
    return -1;
}

static int refuse_quoting(const char *before, const char *shown, const char *after) {
    return refuse_showing(before, shown, strlen(shown), after);
}

/* A whole decimal number from `min` to `max`, nothing else: no sign games, no trailing text. */
static int number_parse(const char *text, long min, long max, int32_t *value) {
    char *end = 0;
    long parsed = 0;
    /* strtol would skip leading white space and take a sign, so the first character must be a
       digit: "", " 5", "+5" and "-1" all stop here. Past this test at least one digit is there to
       convert. */
    if (*text < '0' || *text > '9') {
        return -1;
    }
    /* strtol sets errno on overflow but does not clear it on success, so an old value would look
       like a failure. */
    errno = 0;
    parsed = strtol(text, &end, 10);
    /* "12x" leaves `end` at the x and is refused. Callers keep `max` within INT32_MAX, which makes
       the narrowing below exact; `*value` is left alone on a refusal. */
    if (errno != 0 || *end != '\0' || parsed < min || parsed > max) {
        return -1;
    }
    *value = (int32_t)parsed;
    return 0;
}

/* The escapes -s knows, as a refusal lists them. */
#define ESCAPES_KNOWN "only \\t, \\n, \\r and \\\\ are"

/* The character after a backslash, shown alone: the backslash itself would be shown as \\. */
static int escape_refuse(const char *after) {
    size_t length = 1;
    if (*after == '\0') {
        return refuse("-s: a backslash at the end is no escape: " ESCAPES_KNOWN);
    }
    /* A character of several bytes is shown whole. Length 0 means the bytes are not well-formed
       UTF-8; then one byte is shown, as \xHH. */
    length = tool_utf8_length((const unsigned char *)after);
    return refuse_showing("-s: a backslash before '", after, length ? length : 1,
                          "' is no escape: " ESCAPES_KNOWN);
}

/* Turns \t, \n, \r and \\ into their bytes, in place; any other backslash is refused. */
static int separators_decode(char *set) {
    /* Decoding in place works because each step reads one or two bytes and writes one, so `to`
       never passes `from`. The set must be writable: it is the option's argument, never the
       default literal. */
    const char *from = set;
    char *to = set;
    while (*from != '\0') {
        if (*from != '\\') {
            *to++ = *from++;
            continue;
        }
        /* from[1] may be the terminating NUL, which falls to the default case, where escape_refuse
           reports a backslash at the end. */
        switch (from[1]) {
            case 't':
                *to++ = '\t';
                break;
            case 'n':
                *to++ = '\n';
                break;
            case 'r':
                *to++ = '\r';
                break;
            case '\\':
                *to++ = '\\';
                break;
            default:
                return escape_refuse(from + 1);
        }
        /* Both characters of the escape are used up: the four characters ,\t; become the three
           bytes comma, tab and semicolon. */
        from += 2;
    }
    *to = '\0';
    return 0;
}

/* "2,0" into column numbers; each is checked against COLUMNS once that is known. */
static int fields_parse(struct tool_options *options, const char *list) {
    const char *item = list;
    /* Starting from zero makes a second -f replace the first list instead of adding to it. */
    options->field_count = 0;
    for (;;) {
        char number[16];
        const size_t length = strcspn(item, ",");
        /* The count is tested before a number is stored, so `fields` can't overflow. Length 0
           catches an empty list and a comma at the start, at the end or doubled; the size test
           leaves room in `number` for the terminator, so at most 15 characters pass. */
        if (options->field_count == TOOL_FIELDS_MAX || length == 0 || length >= sizeof number) {
            return refuse_quoting(
                "-f: '", list,
                "' is not a list of at most " LIMIT_TEXT(TOOL_FIELDS_MAX) " column numbers");
        }
        /* number_parse wants its text to end right after the digits, so each item is copied out
           and terminated. */
        memcpy(number, item, length);
        number[length] = '\0';
        if (number_parse(number, 0, TOOL_COLUMNS_MAX - 1, &options->fields[options->field_count]) !=
            0) {
            return refuse_quoting("-f: '", number, "' is not a column number");
        }
        /* Repeated columns are kept: "0,0" gives two entries, and column 0 is printed twice. */
        ++options->field_count;
        if (item[length] == '\0') {
            return 0;
        }
        /* Steps over the comma. After "1," the next item is empty and is refused on the next turn. */
        item += length + 1;
    }
}

/* One option; answers 0, 1 when it ends parsing (help, version), or -1. */
static int option_take(struct tool_options *options, int option, char *value,
                       int *key_column_given) {
    switch (option) {
        case 's':
            /* The pointer is stored before decoding, and stays right because the bytes are changed
               where they lie. Like `key` and `file`, it points into the argument vector, which
               must outlive the options. */
            options->separators = value;
            return separators_decode(value);
        case 'k':
            options->key = value;
            return 0;
        case 'c':
            *key_column_given = 1;
            if (number_parse(value, 0, TOOL_COLUMNS_MAX - 1, &options->key_column) != 0) {
                return refuse_quoting("-c: '", value, "' is not a column number");
            }
            return 0;
        case 'f':
            return fields_parse(options, value);
        case 'w':
            /* Recorded apart from the seconds, so that "-w 0" differs from no -w at all when
               tool_options_stream_check looks. */
            options->wait_given = 1;
            if (number_parse(value, 0, INT32_MAX, &options->wait_seconds) != 0) {
                return refuse_quoting("-w: '", value, "' is not a number of seconds");
            }
            return 0;
        case OPT_JSON:
            options->json = 1;
            return 0;
        case OPT_WATCH:
            options->watch = 1;
            return 0;
        case OPT_CHECK:
            /* Only the mode is set here. Clashes with other options wait for options_check, so the
               order on the command line does not matter. */
            options->mode = TOOL_CHECK;
            return 0;
        case 'h':
            options->mode = TOOL_HELP;
            /* Ends parsing at once: whatever follows is not looked at, and FILE and COLUMNS are
               not asked for. A bad option before this one has already been refused. */
            return 1;
        case OPT_VERSION:
            options->mode = TOOL_VERSION;
            return 1;
        default:
            return -1;
    }
}

/* What getopt_long found wrong, in our words (its own messages are turned off). For a long
 * option it leaves `optopt` 0 when the option is unknown and sets it when one given "=value"
 * takes none. */
static int option_refuse(int found, char **argv) {
    const char *word = argv[optind - 1];
    /* refuse_quoting takes a string, so the single option character is given a terminator. */
    const char letter[2] = {(char)optopt, '\0'};
    if (found == ':') {
        return refuse_quoting("option '", word, "' needs a value");
    }
    if (strncmp(word, "--", 2) != 0) {
        return refuse_quoting("unknown option '-", letter, "'");
    }
    if (optopt != 0) {
        /* Stops at the equals sign, so "--json=1" is shown as '--json'. */
        return refuse_showing("option '", word, strcspn(word, "="), "' takes no value");
    }
    return refuse_quoting("unknown option '", word, "'");
}

/* Checks that need COLUMNS, and the options that do not go together. */
static int options_check(const struct tool_options *options, int key_column_given) {
    /* -s and -w remain allowed with --check. */
    if (options->mode == TOOL_CHECK &&
        (options->key || options->field_count || options->json || options->watch)) {
        return refuse("--check takes no -k, -f, --json or --watch");
    }
    /* The key column is 0 by default, so its value alone can't tell "-c 0" from no -c; the flag
       can. */
    if (key_column_given && !options->key) {
        return refuse("-c needs -k");
    }
    /* Columns count from 0: in a row of 3 the last is 2, and "-c 3" is refused. The default 0
       always passes, since COLUMNS is at least 1. */
    if (options->key_column >= options->columns) {
        return refuse_outside("-c", options->key_column, options->columns);
    }
    /* fields_parse could hold these only to TOOL_COLUMNS_MAX, because COLUMNS is read after the
       options. tool_listing_row indexes a row's texts with them, so none may reach past the row. */
    for (size_t i = 0; i < options->field_count; ++i) {
        if (options->fields[i] >= options->columns) {
            return refuse_outside("-f", options->fields[i], options->columns);
        }
    }
    return 0;
}

int tool_options_parse(struct tool_options *options, int argc, char **argv) {
    int key_column_given = 0;
    int found = 0;
    *options = (struct tool_options){.mode = TOOL_PRINT, .separators = " \t"};
    opterr = 0;
    /* The colon that opens the option string makes getopt_long answer ':' for a missing value and
       keep '?' for its other complaints; option_refuse relies on the difference. */
    while ((found = getopt_long(argc, argv, ":s:k:c:f:w:h", long_options, 0)) != -1) {
        const int taken = found == '?' || found == ':'
                              ? option_refuse(found, argv)
                              : option_take(options, found, optarg, &key_column_given);
        if (taken != 0) {
            /* 1 from option_take is a success that ends early, with `file` and `columns` unset;
               the caller must look at `mode` first. */
            return taken > 0 ? 0 : -1;
        }
    }
    /* From optind on stand the arguments that are not options. A lone "-" counts as one of them,
       so standard input arrives here as FILE. */
    if (argc - optind != 2) {
        return refuse(argc - optind < 2 ? "needs FILE and COLUMNS" : "takes only FILE and COLUMNS");
    }
    options->file = argv[optind];
    if (number_parse(argv[optind + 1], 1, TOOL_COLUMNS_MAX, &options->columns) != 0) {
        return refuse_quoting(
            "COLUMNS must be a number from 1 to " LIMIT_TEXT(TOOL_COLUMNS_MAX) ", not '",
            argv[optind + 1], "'");
    }
    /* Last, because the column checks need COLUMNS, which is known only now. */
    return options_check(options, key_column_given);
}

/* Separate from tool_options_parse because it needs `stream`, which main fills in after parsing.
   Answers 0 or, after the message, -1. */
int tool_options_stream_check(const struct tool_options *options) {
    if (options->watch) {
        return refuse_quoting("--watch reads FILE again when it changes, and '", options->file,
                              "' is a stream, read once");
    }
    if (options->wait_given) {
        return refuse_quoting("-w waits for FILE to appear, and '", options->file,
                              "' is a stream, there already");
    }
    return 0;
}

/* The limits are spelled out in this text, unlike in the refusals: 256 columns and 511 bytes must
   be changed by hand when TOOL_COLUMNS_MAX or CONF_READER_LINE_MAX changes. */
void tool_options_help(FILE *out) {
    fputs(
        "Usage: conf-reader [OPTIONS] FILE COLUMNS\n"
        "Prints the rows of FILE, a row file of COLUMNS columns a row (1 to 256): one row a\n"
        "line, its columns separated by a tab. A tab, line feed, carriage return or backslash\n"
        "in a column is written \\t, \\n, \\r or \\\\.\n"
        "FILE - reads standard input. It, and a FIFO, a socket or a device named as FILE\n"
        "(but /dev/null, an empty file), is read once, as a stream, from where it stands.\n"
        "\n"
        "  -s, --separators SET  the characters that split columns (default a space and a tab);\n"
        "                        \\t, \\n, \\r and \\\\ stand for a tab, a line feed, a carriage\n"
        "                        return and a backslash\n"
        "  -k, --key KEY         print only the first row whose key column is KEY\n"
        "  -c, --key-column N    the key column, counted from 0 (default 0)\n"
        "  -f, --fields LIST     print only these columns, in this order (for example 2,0)\n"
        "      --json            print a JSON array of rows, each an array of strings\n"
        "  -w, --wait SECONDS    wait up to SECONDS for a FILE that does not exist yet\n"
        "      --watch           print the rows again whenever FILE changes, until SIGINT or\n"
        "                        SIGTERM, which end it with the status of its last pass\n"
        "      --check           only check that FILE is well formed and print the smallest\n"
        "                        reader buffer that holds each of its rows; warn of lines of\n"
        "                        more than 511 bytes (the line feed counted), which are read\n"
        "                        in pieces, and of lines that end in CR LF (not in a stream)\n"
        "  -h, --help            print this help\n"
        "      --version         print the version\n"
        "\n"
        "A malformed line ends the listing there, with an empty line (with --json, with the\n"
        "array left open). -w and --watch take no stream.\n"
        "\n"
        "Exit status: 0 rows printed or FILE well formed, 1 no such row or no rows at all,\n"
        "2 bad usage, 3 a malformed line, 4 FILE could not be read.\n",
        out);
}
