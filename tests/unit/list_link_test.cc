// The files KVO keeps beside others (the transfer list, the temporary list)
// and the waiting mail it takes are opened without following a final
// symbolic link: whatever a link in their place leads to is neither read,
// written, flushed nor moved through it.
#include "collect/echo_mail.h"
#include "collect/net_mail.h"
#include "host_in_process.h"
#include "text/text_stream_no_follow.h"
#include "text/text_writer.h"
#include "xfer/send_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string ListFile = "Morlo/Outbound/h.1.200.5";
const char ListName[] = "\\Morlo\\Outbound\\h.1.200.5";
const std::string Victim = "victim"; // a file of someone else's, outside the outbound area
const std::string VictimText = "STANDIN-SHADOW-SECRET\r\n";

class ListLink : public InProcessHost {
  protected:
    void SetUp() override {
        InProcessHost::SetUp();
#ifdef _WIN32
        GTEST_SKIP() << "Wine shows a symbolic link as the file it leads to: no reparse point "
                        "to refuse";
#else
        WriteFile(Path(Victim), VictimText);
        ASSERT_EQ(0, symlink(Path(Victim).c_str(), Path(ListFile).c_str()));
#endif
    }
    void TearDown() override {
        SetBeforeListReplaced(nullptr);
        InProcessHost::TearDown();
    }
};

TEST_F(ListLink, IsNeitherReadNorWrittenNorFlushed) {
    TextStream stream;
    APIRET opened = OpenTextStreamNoFollow(ListName, &stream);
    EXPECT_TRUE(PlatformIsLink(opened)) << opened;
    EXPECT_EQ(0u, OpenTextStream(ListName, &stream)) << "other files still follow a link";
    CloseTextStream(&stream);
    PlatformFile file;
    EXPECT_TRUE(PlatformIsLink(PlatformOpenReadNoFollow(ListName, &file)));
    TextWriter writer;
    int created = -1;
    EXPECT_TRUE(PlatformIsLink(OpenTextAppend(ListName, &writer, &created)));
    EXPECT_EQ(0, created);
    EXPECT_TRUE(PlatformIsLink(PlatformFlushFile(ListName)));
    // A new file never takes a link's name, nor writes through it.
    EXPECT_TRUE(PlatformIsNameTaken(CreateTextFile(ListName, &writer)));
    EXPECT_EQ(VictimText, ReadFile(Path(Victim)));
}

// The validation says why it leaves the link, and fails.
TEST_F(ListLink, ValidationLeavesItAndFails) {
    ConsoleCapture console;
    EXPECT_EQ(0, ProcessSendList(record, &waiting));
    EXPECT_EQ("The transfer list \\Morlo\\Outbound\\h.1.200.5 is a symbolic link, which KVO does "
              "not follow; it stays as it is.\a\n",
              console.Both());
    EXPECT_EQ(VictimText, ReadFile(Path(Victim)));
}

// Waiting mail as a link counts as none: the link stays, and nothing of what
// it leads to reaches the node directory.
TEST_F(ListLink, WaitingMailAsALinkIsNone) {
    unlink(Path(ListFile).c_str());
#ifndef _WIN32
    ASSERT_EQ(0, symlink(Path(Victim).c_str(), Path("Morlo/Outbound/a.1.200.5").c_str()));
    ASSERT_EQ(0, symlink(Path(Victim).c_str(), Path("Morlo/Outbound/t.1.200.5").c_str()));
#endif
    ConsoleCapture console;
    EXPECT_TRUE(StepOutcome::Handled == CollectEchoMail(record, &waiting));
    EXPECT_EQ(1, CollectNetMail(record, &waiting));
    EXPECT_EQ("Binkley Style Name: ff9c0005.\nNo EchoMail Found for 200/5.\nNo NetMail Found.\n",
              console.Both());
    EXPECT_EQ("", ListDirectory(Path("Morlo/Nodes/N1")));
    EXPECT_EQ("a.1.200.5 t.1.200.5", ListDirectory(Path("Morlo/Outbound")));
    EXPECT_EQ(VictimText, ReadFile(Path(Victim)));
}

#ifndef _WIN32
// A list that another program swaps for a link between the validation's read
// and its move: the second look does not follow it, and the list is left to
// that program, nothing written through the link.
void SwapForLink(const char*) {
    std::string root = getenv("KVO_ROOT");
    unlink((root + "/" + ListFile).c_str());
    (void)!symlink((root + "/" + Victim).c_str(), (root + "/" + ListFile).c_str());
}

TEST_F(ListLink, SwappedInBeforeTheMoveIsLeftAlone) {
    unlink(Path(ListFile).c_str());
    WriteFile(Path(ListFile), "\\Files\\gone.zip\r\n");
    SetBeforeListReplaced(SwapForLink);
    ConsoleCapture console;
    EXPECT_EQ(1, ProcessSendList(record, &waiting));
    EXPECT_NE(std::string::npos,
              console.Out().find("\\Morlo\\Outbound\\h.1.200.5 was changed by another program "
                                 "meanwhile; it stays as that made it."))
        << console.Out();
    EXPECT_EQ(VictimText, ReadFile(Path(Victim)));
    EXPECT_EQ(VictimText, ReadFile(Path(ListFile))) << "still the link";
}
#endif

} // namespace
