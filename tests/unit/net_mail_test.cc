// The netmail step with a known counter, so that the packet name is known.
#include "address/random_name.h"
#include "collect/net_mail.h"
#include "host_in_process.h"
#include "xfer/send_list.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <functional>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using NetMail = InProcessHost;

const std::string Packet = "\\Morlo\\Nodes\\N1\\51359172.PKT"; // the name for the counter 1

TEST_F(NetMail, MovesTheMailUnderTheDrawnName) {
    FakeCounter(1);
    WriteFile(Path("Morlo/Outbound/t.1.200.5"), "netmail");
    ConsoleCapture console;
    EXPECT_EQ(1, CollectNetMail(record, &waiting));
    EXPECT_EQ("NetMail Found...Moved: \\Morlo\\Outbound\\t.1.200.5 => " + Packet + "\nAdding " +
                  Packet + " to Xfer list\nWriting: " + Packet +
                  " to file \\Morlo\\Outbound\\h.1.200.5\n",
              console.Both());
    EXPECT_EQ("netmail", ReadFile(Path("Morlo/Nodes/N1/51359172.PKT")));
    EXPECT_EQ(Packet + "\r\n", ReadFile(Path("Morlo/Outbound/h.1.200.5")));
    // The outbound file goes with the list's durable rewrite, not before.
    EXPECT_TRUE(Exists(Path("Morlo/Outbound/t.1.200.5")));
    ConsoleCapture validation;
    EXPECT_EQ(1, ProcessSendList(record, &waiting));
    EXPECT_FALSE(Exists(Path("Morlo/Outbound/t.1.200.5")));
    EXPECT_EQ("^" + Packet + "\r\n", ReadFile(Path("Morlo/Outbound/h.1.200.5")));
}

// A list that names the outbound file itself: the mail is on its way into the
// node directory, so the entry is a vanished file, not one to bring in again.
TEST_F(NetMail, EntryNamingTheWaitingMailIsDropped) {
    FakeCounter(1);
    WriteFile(Path("Morlo/Outbound/t.1.200.5"), "netmail");
    WriteFile(Path("Morlo/Outbound/h.1.200.5"), "\\Morlo\\Outbound\\t.1.200.5\r\n");
    ConsoleCapture console;
    EXPECT_EQ(1, CollectNetMail(record, &waiting));
    EXPECT_EQ(1, ProcessSendList(record, &waiting));
    EXPECT_THAT(
        console.Both(),
        testing::HasSubstr("Send List Found...File: \\Morlo\\Outbound\\t.1.200.5 Does Not "
                           "Exist.\nRemoving \\Morlo\\Outbound\\t.1.200.5 from the Xfer List\n"));
    EXPECT_EQ("51359172.PKT", ListDirectory(Path("Morlo/Nodes/N1")));
    EXPECT_FALSE(Exists(Path("Morlo/Outbound/t.1.200.5")));
    EXPECT_EQ("^" + Packet + "\r\n", ReadFile(Path("Morlo/Outbound/h.1.200.5")));
}

TEST_F(NetMail, NoNetmailDrawsNoName) {
    FakeCounterCounting(1);
    ConsoleCapture console;
    EXPECT_EQ(1, CollectNetMail(record, &waiting));
    EXPECT_EQ("No NetMail Found.\n", console.Both());
    char name[RANDOM_NAME_SIZE];
    GetRandomName(name);
    EXPECT_STREQ("51359172", name); // the counter had not been read before
}

TEST_F(NetMail, NameTakenInAnyFormLeavesTheMail) {
    FakeCounter(1);
    WriteFile(Path("Morlo/Outbound/t.1.200.5"), "netmail");
    const std::string taken = Path("Morlo/Nodes/N1/51359172.PKT");
    const std::vector<std::function<void()>> forms = {
        [&] { WriteFile(taken, "earlier packet"); },
        [&] { MakeDirectory(taken); },
#ifndef _WIN32 // a dangling link under Wine: the end-to-end collection tests
        [&] { ASSERT_EQ(0, symlink("nowhere", taken.c_str())); },
#endif
        [&] {
            WriteFile(taken, "earlier packet");
            chmod(taken.c_str(), 0);
        },
    };
    for (const std::function<void()>& make : forms) {
        RemoveTree(taken);
        make();
        ConsoleCapture console;
        EXPECT_EQ(1, CollectNetMail(record, &waiting)); // a later run draws another name
        EXPECT_EQ("NetMail Found...leaving for now (Dupe FileName)\n", console.Both());
        EXPECT_EQ("netmail", ReadFile(Path("Morlo/Outbound/t.1.200.5")));
        EXPECT_TRUE(Exists(taken));
        EXPECT_FALSE(Exists(Path("Morlo/Outbound/h.1.200.5")));
    }
}

} // namespace

namespace {

// Another program puts a list of its own in the node's list's place while the
// node's mail is on its way, one that lacks the mail's line: before the
// validation's second look, or right after its move. The mail leaves the
// outbound area only once the list as it then stands names its new place.
std::string Replacement;

void ReplaceTheList(const char* listName) {
    (void)listName;
    std::string root = getenv("KVO_ROOT");
    WriteFile(root + "/Morlo/Outbound/other", Replacement);
#ifdef _WIN32
    std::remove((root + "/Morlo/Outbound/h.1.200.5").c_str()); // no rename over a file there
#endif
    ASSERT_EQ(0, std::rename((root + "/Morlo/Outbound/other").c_str(),
                             (root + "/Morlo/Outbound/h.1.200.5").c_str()));
}

TEST_F(NetMail, ListReplacedMeanwhileStillNamesTheMailBeforeItLeaves) {
#ifdef _WIN32
    // Right after the move KVO holds the new list open: on Windows no other
    // program can put a file in its place then.
    const auto moments = {SetBeforeListReplaced};
#else
    const auto moments = {SetBeforeListReplaced, SetAfterListReplaced};
#endif
    for (const auto& set : moments) {
        FakeCounter(1);
        WriteFile(Path("Morlo/Outbound/t.1.200.5"), "netmail");
        WriteFile(Path("Morlo/Outbound/h.1.200.5"), "\\Files\\gone\r\n");
        Replacement = "\\Files\\theirs\r\n";
        ConsoleCapture console;
        EXPECT_EQ(1, CollectNetMail(record, &waiting));
        set(ReplaceTheList);
        int handled = ProcessSendList(record, &waiting);
        SetBeforeListReplaced(nullptr);
        SetAfterListReplaced(nullptr);
        EXPECT_EQ(1, handled) << console.Both();
        EXPECT_FALSE(Exists(Path("Morlo/Outbound/t.1.200.5")));
        EXPECT_EQ("netmail", ReadFile(Path("Morlo/Nodes/N1/51359172.PKT")));
        EXPECT_EQ("\\Files\\theirs\r\n" + Packet + "\r\n",
                  ReadFile(Path("Morlo/Outbound/h.1.200.5")))
            << console.Both();
        RemoveTree(Path("Morlo/Nodes/N1/51359172.PKT"));
    }
}

} // namespace
