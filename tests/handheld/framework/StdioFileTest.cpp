/*
 * Exercises the file helpers on small files in temporary folders. Opening, reading, seeking,
 * telling and writing report success as a null pointer and failure as a fixed text, with results
 * passed back through reference or pointer arguments; ReadLine instead returns the line and sets
 * an end flag.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "handheld/framework/StdioFile.h"
#include "tests/handheld/map/MapFixtures.h"
#include "tests/support/TempDir.h"

using testing_support::TempDir;

TEST(StdioFile, ReadLineKeepsTheCarriageReturnAndReportsTheEnd) {
    TempDir dir;
    auto p = dir.path() / "lines";
    mapfix::writeFile(p, {0x41, 0x42, 0x0D, 0x0A, 0x43});
    std::FILE* f = nullptr;
    ASSERT_EQ(stdio_file::OpenFile(p, stdio_file::OpenMode::Read, f), nullptr);
    // Starts as true so that the first check proves ReadLine clears it.
    bool eof = true;
    EXPECT_EQ(stdio_file::ReadLine(f, eof), "AB\r");
    EXPECT_FALSE(eof);
    // A last line without a line feed comes back together with the end flag, so a caller must use
    // the text before it stops on the flag.
    EXPECT_EQ(stdio_file::ReadLine(f, eof), "C");
    EXPECT_TRUE(eof);
    EXPECT_EQ(stdio_file::ReadLine(f, eof), "");
    EXPECT_TRUE(eof);
    stdio_file::CloseFile(f);
}

TEST(StdioFile, OpenRefusesMissingFilesAndFolders) {
    TempDir dir;
    // A non-null start value shows that a failed open resets the pointer.
    std::FILE* f = reinterpret_cast<std::FILE*>(1);
    EXPECT_STREQ(stdio_file::OpenFile(dir.path() / "missing", stdio_file::OpenMode::ReadWrite, f), "Error opening file");
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
    // On Linux fopen can open a folder for reading, so this needs a refusal of its own.
    EXPECT_STREQ(stdio_file::OpenFile(dir.path(), stdio_file::OpenMode::Read, f), "Error opening file");
    EXPECT_EQ(f, nullptr);
}

TEST(StdioFile, ReadAtTheEndGivesEofAndSeekErrorsAreIoErrors) {
    TempDir dir;
    auto p = dir.path() / "f";
    mapfix::writeFile(p, {1, 2, 3});
    std::FILE* f = nullptr;
    ASSERT_EQ(stdio_file::OpenFile(p, stdio_file::OpenMode::ReadWrite, f), nullptr);
    unsigned char buf[8];
    std::size_t count = 99;
    EXPECT_EQ(stdio_file::ReadBytes(f, 0, buf, count), nullptr);
    EXPECT_EQ(count, 0u);
    // A short read is an error, yet count still tells that 3 of the 8 bytes arrived.
    EXPECT_STREQ(stdio_file::ReadBytes(f, 8, buf, count), "EOF reached");
    EXPECT_EQ(count, 3u);
    EXPECT_STREQ(stdio_file::ReadBytes(f, 1, buf, count), "EOF reached");
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(stdio_file::SeekFile(f, 0, -5), "IO error");
    // Origin 2 is the end of the file, hence position 3. The C library also requires a reposition
    // between reading and writing on one stream.
    EXPECT_EQ(stdio_file::SeekFile(f, 2, 0), nullptr);
    std::int64_t pos = 0;
    EXPECT_EQ(stdio_file::TellFile(f, pos), nullptr);
    EXPECT_EQ(pos, 3);
    std::size_t written = 0;
    EXPECT_EQ(stdio_file::WriteBytes(f, 2, "\x09\x08", &written), nullptr);
    EXPECT_EQ(written, 2u);
    stdio_file::CloseFile(f);
    // Read only after CloseFile, which flushes buffered bytes to disk.
    EXPECT_EQ(mapfix::readFile(p), (mapfix::Bytes{1, 2, 3, 9, 8}));
}
