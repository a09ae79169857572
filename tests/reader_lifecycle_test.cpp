// Setting a source, measuring, copying and rewinding readers.
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace {

using test_support::reader_buffer;

TEST(ReaderLifecycle, SourceSetFillsTheHeader) {
    reader_buffer buffer(256, 3);
    ASSERT_EQ(conf_reader_src_file_set(buffer.get(), "/etc/rows", 3), CONF_READER_OK);
    EXPECT_EQ(buffer.word(0), CONF_READER_MAGIC);
    EXPECT_EQ(buffer.word(1), 256U);
    EXPECT_EQ(buffer.word(2), 1U);
    EXPECT_EQ(buffer.word(3), 0U);
    EXPECT_EQ(buffer.word(6), 3U);
    EXPECT_EQ(buffer.word(7), 1U);
    EXPECT_EQ(buffer.word(8), 0U);
}

}  // namespace
