// The line reading, the end-of-file probe and the trimming of KVO.Cfg lines.
#include "scratch.h"
#include "text/text_stream.h"
#include "text/trim.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ReadResult {
    std::vector<std::string> Records;
    bool FailedAfter; // the stream stays failed: one more read is empty
};

// Reads the way every reader of the program does: a record, then the probe,
// for as long as the stream has not failed.
ReadResult ReadAll(const std::string& bytes, std::size_t size) {
    Scratch scratch = MakeScratch();
    std::string path = At(scratch, "text");
    WriteFile(path, bytes);
    static TextStream stream;
    EXPECT_EQ(0u, OpenTextStream(path.c_str(), &stream));
    ReadResult result;
    std::vector<char> buffer(size);
    while (!StreamFailed(&stream)) {
        ReadLine(&stream, buffer.data(), size);
        result.Records.push_back(buffer.data());
        ProbeEndOfFile(&stream);
    }
    ReadLine(&stream, buffer.data(), size);
    result.FailedAfter = StreamFailed(&stream) && buffer[0] == 0;
    CloseTextStream(&stream);
    RemoveScratch(scratch);
    return result;
}

struct LineCase {
    const char* Name;
    std::string Bytes;
    std::size_t Size;
    std::vector<std::string> Records;
};

void PrintTo(const LineCase& each, std::ostream* stream) {
    *stream << each.Name;
}

class LineReading : public testing::TestWithParam<LineCase> {};

TEST_P(LineReading, GivesTheRecordsOfTheFile) {
    ReadResult result = ReadAll(GetParam().Bytes, GetParam().Size);
    EXPECT_EQ(GetParam().Records, result.Records);
    EXPECT_TRUE(result.FailedAfter);
}

const std::string Long199(199, 'x');

INSTANTIATE_TEST_SUITE_P(
    StopRules, LineReading,
    testing::Values(LineCase{"NewlineEnds", "abc\ndef\n", 200, {"abc", "def"}},
                    LineCase{"NoFinalNewline", "abc\ndef", 200, {"abc", "def"}},
                    LineCase{"CrLfReadsLikeLf", "abc\r\ndef\r\n", 200, {"abc", "def"}},
                    LineCase{"EveryCrDropped", "a\rb\r\r\nc", 200, {"ab", "c"}},
                    LineCase{"EmptyLinesAreValues", "\n\nx\n", 200, {"", "", "x"}},
                    LineCase{"EmptyFileGivesOneEmptyRecord", "", 200, {""}},
                    LineCase{"FinalControlZDropped", "abc\r\n\x1a", 200, {"abc"}},
                    LineCase{"FinalControlZWithoutNewline", "abc\x1a", 200, {"abc"}},
                    LineCase{"InnerControlZKept",
                             "a\x1a"
                             "b\n",
                             200,
                             {"a\x1a"
                              "b"}},
                    LineCase{"ControlZBeforeCrIsNotLast", "a\x1a\r", 200, {"a\x1a"}},
                    LineCase{"OnlyOneFinalControlZDropped", "a\x1a\x1a", 200, {"a\x1a"}},
                    LineCase{"BlanksAndTabsStored", " \ta b\t\n", 200, {" \ta b\t"}},
                    LineCase{"LineOfNMinusOneIsFollowedByAnEmptyLine",
                             Long199 + "\nnext\n",
                             200,
                             {Long199, "", "next"}},
                    LineCase{"LongerLineGoesOnInTheNextRecord",
                             Long199 + "yz\nnext",
                             200,
                             {Long199, "yz", "next"}},
                    LineCase{"LongLineWithoutNewline", Long199 + "y", 200, {Long199, "y"}},
                    LineCase{"SmallBuffer", "abcdefg\n", 4, {"abc", "def", "g"}},
                    // The reader's buffer holds 16,384 bytes: a Ctrl-Z as the
                    // last of them is followed by the next read's.
                    LineCase{"ControlZAtTheBuffersEdgeIsNotLast",
                             std::string(16383, 'q') + "\x1a\nnext\n",
                             20000,
                             {std::string(16383, 'q') + "\x1a", "next"}}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.Name); });

TEST(LineReading, ControlZAtTheEndOfALargeFileIsDropped) {
    // The file is longer than the reader's buffer, with the Ctrl-Z alone in
    // the last read and a CR at a buffer's edge.
    std::string line(16383, 'q');
    std::string bytes = line + "\r\n" + line + "\n\x1a";
    ReadResult result = ReadAll(bytes, 20000);
    EXPECT_EQ((std::vector<std::string>{line, line}), result.Records);
}

TEST(LineReading, ProbePutsTheCharacterBack) {
    Scratch scratch = MakeScratch();
    std::string path = At(scratch, "text");
    WriteFile(path, "xy\nz");
    static TextStream stream;
    ASSERT_EQ(0u, OpenTextStream(path.c_str(), &stream));
    char buffer[200];
    ProbeEndOfFile(&stream);
    ProbeEndOfFile(&stream);
    EXPECT_FALSE(StreamFailed(&stream));
    ReadLine(&stream, buffer, sizeof buffer);
    EXPECT_STREQ("xy", buffer);
    ReadLine(&stream, buffer, sizeof buffer);
    EXPECT_STREQ("z", buffer);
    EXPECT_EQ(STREAM_AT_END, stream.State);
    ReadLine(&stream, buffer, sizeof buffer);
    EXPECT_STREQ("", buffer);
    EXPECT_TRUE(StreamFailed(&stream));
    CloseTextStream(&stream);
    RemoveScratch(scratch);
}

TEST(LineReading, RewindReadsTheFileAgainWithWhatCameSince) {
    // A file within one read, whose bytes the reader still holds, and one
    // longer than its buffer; lines appended after the first reading, and the
    // hash of the bytes read, come out as from a fresh open.
    for (std::size_t length : {5u, 20000u}) {
        Scratch scratch = MakeScratch();
        std::string path = At(scratch, "text");
        std::string first(length, 'a');
        WriteFile(path, first + "\n");
        static TextStream stream;
        ASSERT_EQ(0u, OpenTextStream(path.c_str(), &stream));
        std::string rest;
        static char buffer[30000];
        (void)ReadWholeLine(&stream, buffer, sizeof buffer, &rest);
        ProbeEndOfFile(&stream);
        EXPECT_TRUE(StreamFailed(&stream));
        WriteFile(path, first + "\nb\n"); // the same file, rewritten longer
        ASSERT_EQ(0u, RewindTextStream(&stream));
        std::vector<std::string> lines;
        for (ProbeEndOfFile(&stream); !StreamFailed(&stream); ProbeEndOfFile(&stream)) {
            (void)ReadWholeLine(&stream, buffer, sizeof buffer, &rest);
            lines.push_back(buffer);
        }
        EXPECT_EQ((std::vector<std::string>{first, "b"}), lines) << length;
        EXPECT_EQ(length + 3, stream.RawCount) << length;
        std::string all = first + "\nb\n";
        EXPECT_EQ(HashBytes(HASH_START, all.data(), all.size()), stream.RawHash) << length;
        EXPECT_EQ(0u, StreamError(&stream));
        CloseTextStream(&stream);
        RemoveScratch(scratch);
    }
}

TEST(LineReading, DirectoryCannotBeOpened) {
    Scratch scratch = MakeScratch();
    static TextStream stream;
    EXPECT_NE(0u, OpenTextStream(scratch.Root.c_str(), &stream));
    RemoveScratch(scratch);
}

struct TrimCase {
    std::string Text;
    std::string Trimmed;
};

TEST(Trimming, CutsBlanksAndTabsAtBothEndsOnly) {
    const TrimCase cases[] = {
        {"", ""},
        {"   ", ""},
        {"\t \t", ""},
        {"  value  ", "value"},
        {"\tinner  blanks\tstay\t ", "inner  blanks\tstay"},
        {"\vvertical\v", "\vvertical\v"}, // only blank and tab count
        {"x", "x"},
    };
    for (const TrimCase& each : cases) {
        std::string text = each.Text;
        EXPECT_EQ(each.Trimmed, std::string(TrimLeading(TrimTrailing(text.data()))))
            << "for \"" << each.Text << "\"";
    }
}

} // namespace
