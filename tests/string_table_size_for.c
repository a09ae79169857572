/* The sizing macro of the table's header from C: a constant expression that sizes a file-scope
 * type, and an expression over values known only at run time. */
#include "sysmgr_strings.h"

#include <stdint.h>

uint32_t size_for_constant_in_c(void);
uint32_t size_for_in_c(uint32_t count, uint32_t texts, uint32_t text_bytes);

typedef unsigned char sized_region[SYSMGR_STRINGS_SIZE_FOR(4, 3, 30)];
_Static_assert(SYSMGR_STRINGS_SIZE_FOR(65535, 65535, 1048575) >= 1048575,
               "no overflow at the largest sizes promised");

uint32_t size_for_constant_in_c(void) { return (uint32_t)sizeof(sized_region); }

uint32_t size_for_in_c(uint32_t count, uint32_t texts, uint32_t text_bytes) {
    (void)texts; /* a table that charges by bytes alone does not look at it */
    return SYSMGR_STRINGS_SIZE_FOR(count, texts, text_bytes);
}
