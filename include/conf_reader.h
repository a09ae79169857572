/* conf_reader.h: reading rows of columns from a text file into a reader buffer the caller owns.
 *
 * A row file holds one row a line, columns split by separator characters the caller picks;
 * lines that start with "#" and lines with no text are passed over. A reader is one flat block of
 * caller memory: a 36-byte header of nine big-endian 32-bit words, then a table holding the file's
 * path and the current row's texts. It holds no pointers, so a byte copy of it is a working reader;
 * the library allocates nothing and keeps nothing between calls.
 *
 * Typical use: prepare a buffer, set the source file, fetch, read columns, fetch again until
 * CONF_READER_ERR_NOT_FOUND. The calls on one reader must not overlap; different readers are
 * independent of one another. */
#ifndef CONF_READER_H
#define CONF_READER_H

/* C99 or later, or GNU C89, which has inline functions; C++98 or later. */
#if !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L) && \
    (!defined(__GNUC__) || defined(__STRICT_ANSI__))
#error "conf_reader.h needs C99 or later: its helpers are static inline functions"
#else

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A reader. Callers never see inside it: they cast a byte buffer they own to it. */
typedef struct conf_reader conf_reader_t;

/* The first word of every reader buffer, stored in network byte order (bytes 56 7C DA 40). */
#define CONF_READER_MAGIC UINT32_C(0x567CDA40)
/* Bytes of header before the reader's table; a buffer this small holds no texts at all. */
#define CONF_READER_HDR_SIZE UINT32_C(36)
/* One read of a line takes at most CONF_READER_LINE_MAX - 1 characters; the rest of a longer line
 * is read, counted and parsed as the next line. */
#define CONF_READER_LINE_MAX 512
/* The most columns a row can have: a piece of CONF_READER_LINE_MAX - 1 characters holds at most
 * this many, one character each with a separator between. */
#define CONF_READER_COLUMNS_MAX 256

/* Status words. The library's own errors have the upper half-word 0x4075; operating-system errors
 * are CONF_READER_ERR_SYSTEM plus the failing call's errno & 0xFFF. */
/* success */
#define CONF_READER_OK UINT32_C(0)
/* not a reader, no source set, or an argument the call does not take: a null pointer, a column
 * outside the row, a column count outside 1 to CONF_READER_COLUMNS_MAX */
#define CONF_READER_ERR_INVALID UINT32_C(0x40750000)
/* the buffer cannot hold the table, path or row */
#define CONF_READER_ERR_NO_SPACE UINT32_C(0x40750001)
/* internal only: a line with no row; never answered */
#define CONF_READER_SKIP UINT32_C(0x40750002)
/* no row with the key, or no row after the current one */
#define CONF_READER_ERR_NOT_FOUND UINT32_C(0x40750003)
/* a data line with an empty column, too few columns or a NUL byte */
#define CONF_READER_ERR_FORMAT UINT32_C(0x40750004)
/* no current row, or the file changed since it was read */
#define CONF_READER_ERR_STALE UINT32_C(0x40750005)
/* the path names no file a fetch can read from its top: a FIFO, a socket or a device (but
 * /dev/null, read as an empty file) */
#define CONF_READER_ERR_NOT_FILE UINT32_C(0x40750006)
/* plus errno & 0xFFF: an operating-system call failed */
#define CONF_READER_ERR_SYSTEM UINT32_C(0x80750000)

/* The inline helpers below spell casts and the null pointer as the including language does, so
 * that they compile without a warning as C and as C++. Before C++11, GNU compilers' __null is the
 * null pointer that -Wzero-as-null-pointer-constant takes, where a 0 would draw it. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#define CONF_READER_CAST_(type, value) (static_cast<type>(value))
#define CONF_READER_NULL_ nullptr
#elif defined(__cplusplus) && defined(__GNUG__)
#define CONF_READER_CAST_(type, value) (static_cast<type>(value))
#define CONF_READER_NULL_ __null
#elif defined(__cplusplus)
#define CONF_READER_CAST_(type, value) (static_cast<type>(value))
#define CONF_READER_NULL_ 0
#else
#define CONF_READER_CAST_(type, value) ((type)(value))
#define CONF_READER_NULL_ ((void *)0)
#endif

/* Whether a status word is an operating-system failure: CONF_READER_ERR_SYSTEM plus an errno of
 * at most 0xFFF. */
static inline int conf_reader_status_is_system(uint32_t status) {
    return (status & UINT32_C(0xFFFFF000)) == CONF_READER_ERR_SYSTEM;
}

/* The errno of an operating-system failure's status word, for strerror; 0 for any other word. */
static inline int conf_reader_status_errno(uint32_t status) {
    return conf_reader_status_is_system(status) ? CONF_READER_CAST_(int, status &UINT32_C(0xFFF))
                                                : 0;
}

/* A short lower-case text for a status word, for messages such as "FILE: no such row". Answers
 * "operating-system error" for every CONF_READER_ERR_SYSTEM word (callers wanting the reason take
 * strerror of conf_reader_status_errno) and "unknown status" for a word the library never
 * answers. */
static inline const char *conf_reader_status_text(uint32_t status) {
    if (conf_reader_status_is_system(status)) {
        return "operating-system error";
    }
    switch (status) {
        case CONF_READER_OK:
            return "success";
        case CONF_READER_ERR_INVALID:
            return "invalid argument: not a reader, no source, or a value the call does not take";
        case CONF_READER_ERR_NO_SPACE:
            return "the reader buffer is too small";
        case CONF_READER_SKIP:
            return "a line with no row";
        case CONF_READER_ERR_NOT_FOUND:
            return "no such row";
        case CONF_READER_ERR_FORMAT:
            return "malformed line";
        case CONF_READER_ERR_STALE:
            return "no current row, or the file changed";
        case CONF_READER_ERR_NOT_FILE:
            return "not a regular file";
        default:
            return "unknown status";
    }
}

/* Prepares `size` bytes at `buffer` as a reader: the magic and the size in network byte order, no
 * source and no row. Answers the buffer as a reader, or null (nothing written) when `size` is
 * below CONF_READER_HDR_SIZE. The buffer may lie at any address and alignment. */
static inline conf_reader_t *conf_reader_prepare(void *buffer, uint32_t size) {
    unsigned char *bytes = CONF_READER_CAST_(unsigned char *, buffer);
    const uint32_t words[4] = {CONF_READER_MAGIC, size, 0, 0};
    unsigned i;
    if (bytes == CONF_READER_NULL_ || size < CONF_READER_HDR_SIZE) {
        return CONF_READER_NULL_;
    }
    for (i = 0; i < 16; ++i) {
        bytes[i] = CONF_READER_CAST_(unsigned char, words[i / 4] >> (24 - 8 * (i % 4)));
    }
    return CONF_READER_CAST_(conf_reader_t *, buffer);
}

/* The header's nine words by index, their one spelling, which the library and the helpers below
 * share; a caller reads the words it may look at through the helpers, by name. */
#define CONF_READER_WORD_MAGIC_ 0U
#define CONF_READER_WORD_SIZE_ 1U
#define CONF_READER_WORD_SRC_SET_ 2U
#define CONF_READER_WORD_ROW_VALID_ 3U
#define CONF_READER_WORD_SRC_MTIME_ 4U
#define CONF_READER_WORD_SRC_CTIME_ 5U
#define CONF_READER_WORD_COLUMN_COUNT_ 6U
#define CONF_READER_WORD_ROW_TAG_ 7U
#define CONF_READER_WORD_LINE_COUNT_ 8U

/* For the helpers below, not for callers: header word `index` of a reader, read a byte at a time in
 * network byte order, so at any alignment; 0 for a null pointer or a buffer without the magic. */
static inline uint32_t conf_reader_word_(const conf_reader_t *cr, unsigned index) {
    const unsigned char *bytes =
        CONF_READER_CAST_(const unsigned char *, CONF_READER_CAST_(const void *, cr));
    const unsigned char magic[4] = {0x56, 0x7C, 0xDA, 0x40};
    unsigned i;
    if (cr == CONF_READER_NULL_) {
        return 0;
    }
    for (i = 0; i < 4; ++i) {
        if (bytes[4 * CONF_READER_WORD_MAGIC_ + i] != magic[i]) {
            return 0;
        }
    }
    bytes += 4 * index;
    return CONF_READER_CAST_(uint32_t, bytes[0]) << 24 |
           CONF_READER_CAST_(uint32_t, bytes[1]) << 16 |
           CONF_READER_CAST_(uint32_t, bytes[2]) << 8 | CONF_READER_CAST_(uint32_t, bytes[3]);
}

/* Whether the reader holds a row: its last fetch answered CONF_READER_OK, and no column access
 * that found the file changed, failed fetch, rewind or new source has dropped the row since.
 * Answers 0 for a null pointer or a buffer without the magic. */
static inline int conf_reader_row_held(const conf_reader_t *cr) {
    return conf_reader_word_(cr, CONF_READER_WORD_ROW_VALID_) == 1;
}

/* The line word: while a row is held, the number of its line; right after a fetch that answered
 * CONF_READER_ERR_FORMAT or CONF_READER_ERR_NO_SPACE, the number of the line it failed at (the
 * N of "Error on line N."). Lines count from 1 at the top of the file, comments, empty lines and
 * the pieces of over-long lines included. At any other time the word means nothing; 0 for a null
 * pointer or a buffer without the magic. */
static inline uint32_t conf_reader_line_get(const conf_reader_t *cr) {
    return conf_reader_word_(cr, CONF_READER_WORD_LINE_COUNT_);
}

/* The size word: the bytes of the buffer the reader may use, as prepared, or as a copy into it
 * was told. 0 for a null pointer or a buffer without the magic. */
static inline uint32_t conf_reader_size_get(const conf_reader_t *cr) {
    return conf_reader_word_(cr, CONF_READER_WORD_SIZE_);
}

/* The columns a row has, as conf_reader_src_file_set was told, while a source is set; 0 when none
 * is, for a null pointer or a buffer without the magic. */
static inline uint32_t conf_reader_column_count_get(const conf_reader_t *cr) {
    return conf_reader_word_(cr, CONF_READER_WORD_SRC_SET_) == 1
               ? conf_reader_word_(cr, CONF_READER_WORD_COLUMN_COUNT_)
               : 0;
}

/* The stamp of the file the held row was read from, the one conf_reader_column_get compares: its
 * modification time in the upper 32 bits, its status-change time in the lower, each the low 32
 * bits of whole seconds. It means something only while a row is held; 0 for a null pointer or a
 * buffer without the magic. */
static inline uint64_t conf_reader_stamp_get(const conf_reader_t *cr) {
    return CONF_READER_CAST_(uint64_t, conf_reader_word_(cr, CONF_READER_WORD_SRC_MTIME_)) << 32 |
           conf_reader_word_(cr, CONF_READER_WORD_SRC_CTIME_);
}

/* Points the reader at the row file `src_file` with `column_count` columns a row, dropping any row
 * it held. The path is copied into the buffer; no byte of it may lie inside the buffer itself.
 * Answers CONF_READER_OK; CONF_READER_ERR_INVALID (nothing written) for a null argument, a missing
 * magic, a path with a byte inside the buffer or a column count outside 1 to
 * CONF_READER_COLUMNS_MAX, which no line could give; CONF_READER_ERR_NO_SPACE when the buffer
 * cannot hold the table of `column_count` + 1 entries and the path (nothing written if its size is
 * below the header's), and the reader then has no source until a later call succeeds. */
uint32_t conf_reader_src_file_set(conf_reader_t *cr, const char *src_file, int32_t column_count);

/* The bytes of a reader that holds the path `src_file` and every row of `column_count` columns
 * read from lines of up to `line_bytes` bytes, the line feed not counted: the header, and what the
 * string table says a table of `column_count` + 1 entries occupies holding the path and the texts
 * of such a row, which take at most `line_bytes` + 1 bytes with a NUL each. A line is read in
 * pieces of at most CONF_READER_LINE_MAX - 1 characters, so any larger `line_bytes` asks for rows
 * of any file. Exact for the library's own string table, an upper bound for any table that keeps
 * its word. Answers 0 for a null path, a column count outside 1 to CONF_READER_COLUMNS_MAX, a size
 * no reader can have, or a library built over a table that does not tell its costs. */
uint32_t conf_reader_size_for(const char *src_file, int32_t column_count, uint32_t line_bytes);

/* The path the reader reads, as conf_reader_src_file_set copied it in: inside the buffer, valid
 * until the next conf_reader_src_file_set on this reader. Unlike column -1 of
 * conf_reader_column_get it needs no row and makes no look at the file. Answers null for a null
 * pointer, a buffer without the magic, a reader with no source, or a damaged table. */
const char *conf_reader_src_file_get(const conf_reader_t *cr);

/* The bytes of the buffer in use: 36 plus the table's bytes, or 36 while no source is set. Answers
 * 0xFFFFFFFF for a null pointer, a buffer without the magic, or one whose table is damaged. */
uint32_t conf_reader_sizeof(const conf_reader_t *cr);

/* Copies the reader `from` into the `to_size` bytes at `to`: path, column count, current row,
 * position and file times. The copy is independent from then on and its size word reads
 * `to_size`. The buffers may overlap, so a reader can be shrunk in place to conf_reader_sizeof
 * bytes. Answers CONF_READER_OK; CONF_READER_ERR_INVALID for a null pointer or a `from` that is no
 * sound reader; CONF_READER_ERR_NO_SPACE, `to` untouched, when `to_size` is below
 * conf_reader_sizeof(from). */
uint32_t conf_reader_clone(const conf_reader_t *from, conf_reader_t *to, uint32_t to_size);

/* Drops the current row so that the next sequential fetch returns the file's first row. Answers
 * CONF_READER_OK, or CONF_READER_ERR_INVALID (nothing written) for a null pointer, a missing magic
 * or a reader with no source set. */
uint32_t conf_reader_rewind(conf_reader_t *cr);

/* Reads a row of the source file into the reader. With `key` null: the row after the current one
 * (the first row when none is held). With a key: the first row in the file whose column
 * `key_column` equals `key` byte for byte. `separators` is the set of characters that split
 * columns. While the file does not exist, up to `retries` further attempts are made one second
 * apart. The file is opened and closed within the call.
 *
 * Answers CONF_READER_OK with the row held; CONF_READER_ERR_NOT_FOUND at the end of the file or
 * for a key no row holds; CONF_READER_ERR_FORMAT for a malformed data line before the wanted row
 * and CONF_READER_ERR_NO_SPACE for a row the buffer cannot hold, both after printing
 * "Error on line N." (and, for too few columns, "Found N columns instead of M.") on standard
 * output and leaving N for conf_reader_line_get; CONF_READER_ERR_STALE (the reader rewound) when
 * a sequential fetch finds that the file changed since the held row was read;
 * CONF_READER_ERR_NOT_FILE (the reader unchanged) when the path names a FIFO, a socket or a device
 * other than /dev/null; CONF_READER_ERR_SYSTEM + errno when the file cannot be opened (the reader
 * unchanged) or read
 * (no row held); CONF_READER_ERR_INVALID (nothing written) for a null reader or separator set, a
 * missing magic, or no source set. On every failure after the file was opened the reader holds no
 * row. */
uint32_t conf_reader_fetch(conf_reader_t *cr, const char *separators, const char *key,
                           int32_t key_column, int32_t retries);

/* Called by conf_reader_pass for each row, while the reader holds it: `columns` holds the row's
 * column_count texts in order, the same texts conf_reader_column_get answers, valid until the
 * callback returns. Answers 0 to go on to the next row, anything else to stop the pass there. */
typedef int (*conf_reader_row_fn)(void *context, conf_reader_t *cr, const char *const *columns);

/* Reads every row from where a sequential fetch would start (after the held row, or at the first
 * row) to the end of the file in one open and one read of it, handing each to `on_row` with
 * `context`. The rows, the diagnostics printed and the status and line word of a failure are
 * those a loop of sequential fetches would give; the file opened is the one read to the end, so a
 * file renamed over the path meanwhile is not mixed in. While the file does not exist, up to
 * `retries` further attempts are made one second apart.
 *
 * Answers CONF_READER_OK when `on_row` stopped the pass, the reader holding that row (a sequential
 * fetch goes on after it); CONF_READER_ERR_NOT_FOUND when every row was handed out (no row held);
 * CONF_READER_ERR_FORMAT and CONF_READER_ERR_NO_SPACE as conf_reader_fetch does; and
 * CONF_READER_ERR_STALE (the reader rewound) when a row is held and the file changed since it was
 * read. A call inside `on_row` that moves the reader (a fetch, a rewind, a new source, a copy into
 * it, or a column access that finds the file changed) ends the pass with CONF_READER_ERR_STALE
 * once `on_row` returns, the reader left as that call left it. CONF_READER_ERR_NOT_FILE,
 * CONF_READER_ERR_SYSTEM + errno and CONF_READER_ERR_INVALID (also for a null `on_row`) as for
 * conf_reader_fetch. */
uint32_t conf_reader_pass(conf_reader_t *cr, const char *separators, int32_t retries,
                          conf_reader_row_fn on_row, void *context);

/* Reads every row of the `length` bytes at `text`, from their first line, in one pass: the rows,
 * columns, diagnostics, statuses and line words are those conf_reader_pass gives over a file of
 * the same bytes from its top. The reader must have a source set, for its column count and table;
 * its path is not opened here (it names the text as column -1). The bytes need not end in a NUL
 * and may hold any; they are read, never written, in pieces of 16 KiB copied into a buffer of the
 * call's own, so the call's memory does not grow with `length`. Any row held before is dropped
 * first. While `on_row` runs the reader holds the row, read from no file: its stamp is 0, and
 * conf_reader_column_get answers its columns without looking at any file. Afterwards the reader
 * holds the row `on_row` stopped at, or none; a sequential fetch then reads the reader's file from
 * its top, answering CONF_READER_ERR_STALE first where a row of the text was held.
 * Answers as conf_reader_pass does; CONF_READER_ERR_INVALID (nothing written) for a null `text`
 * and whatever conf_reader_pass refuses. */
uint32_t conf_reader_pass_text(conf_reader_t *cr, const char *text, size_t length,
                               const char *separators, conf_reader_row_fn on_row, void *context);

/* The same over the bytes read from `fd` to its end: a pipe, a socket, a terminal or a regular
 * file, from where its offset stands. The descriptor is read, never closed or seeked; reads take
 * up to 16 KiB at a time, so a pass stopped early has read at most 16 KiB past its row's line. A
 * read that fails answers CONF_READER_ERR_SYSTEM + errno, the rows before it handed out: EBADF
 * for a descriptor not open for reading, EAGAIN for a stream set non-blocking that has no bytes
 * ready (the call waits for none). CONF_READER_ERR_INVALID (nothing written) for a negative
 * `fd`. */
uint32_t conf_reader_pass_fd(conf_reader_t *cr, int fd, const char *separators,
                             conf_reader_row_fn on_row, void *context);

/* The text of column `column`, counted from 0, of the current row, after checking that the file's
 * modification and status-change times have not moved since the row was read; column -1 is the
 * source path. The text lies inside the buffer and stays valid until the next fetch or
 * conf_reader_src_file_set on this reader. Answers null with *status (when `status` is not null)
 * CONF_READER_ERR_STALE when no row is held or the file changed (the row is then dropped), or
 * CONF_READER_ERR_INVALID for a buffer without the magic or a column outside the row (the row
 * stays held); else the text with CONF_READER_OK. */
const char *conf_reader_column_get(conf_reader_t *cr, int32_t column, uint32_t *status);

/* Where a reader stands while it holds a row (the row's line, the stamp of its file, the column
 * count and the path; for a row read from memory or a descriptor, which has no stamp, a tag of its
 * hold), for telling later whether the calls made since moved it. Callers keep it and never look
 * inside. */
typedef struct conf_reader_mark {
    uint32_t words_[8];
} conf_reader_mark_t;

/* Takes the mark of the row the reader holds into *mark, looking at no file. Answers
 * CONF_READER_OK; CONF_READER_ERR_STALE when no row is held (*mark is then one that no reader
 * holds); CONF_READER_ERR_INVALID (nothing written) for a null pointer or a buffer without the
 * magic. */
uint32_t conf_reader_mark_get(const conf_reader_t *cr, conf_reader_mark_t *mark);

/* Whether the reader still holds the row it held when *mark was taken: CONF_READER_OK while it
 * holds a row at the same line, with the same stamp and column count, and the same path where its
 * table held it (and, for a row read from memory or a descriptor, the same tag);
 * CONF_READER_ERR_STALE once a call moved it: a fetch of another row or of none, a pass that does
 * not stop at the very row (any pass over memory or a descriptor), a rewind, a new source, a copy
 * of another reader into it, a column access that found the file changed. A copy of the reader
 * onto itself, a shrink in place and a keyed fetch that lands on the very row move nothing. It
 * looks at no file: whether the file changed is for conf_reader_column_get to find.
 * CONF_READER_ERR_INVALID for a null pointer or a buffer without the magic. */
uint32_t conf_reader_mark_check(const conf_reader_t *cr, const conf_reader_mark_t *mark);

#ifdef __cplusplus
}
#endif

#endif /* C99 or later */
#endif
