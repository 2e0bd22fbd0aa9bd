// A node's transfer list among the other nodes configured beside it: no
// entry moves another node's mail or list, or KVO's own files, and no file
// that another node keeps in a directory it shares is replaced.
#include "host_fixture.h"

#include <gmock/gmock.h>

#include <string>
#include <unistd.h>

namespace {

using testing::HasSubstr;

class Neighbours : public HostTest {
  protected:
    // Node 1.200.5 in N1 and node 2.5020.2 in N2 (or both in one directory).
    void Host(const std::string& second = "N2\\") {
        WriteHost(scratch, "1:100/10\r\n2:5020/1\r\n",
                  "1.200.5\r\nN1\\\r\n2.5020.2\r\n" + second + "\r\n");
        MakeDirectory(Path("Morlo/Nodes/N1"));
        MakeDirectory(Path("Morlo/Nodes/N2"));
        MakeDirectory(Path("Files"));
    }
};

TEST_F(Neighbours, EntriesNamingWhatIsNotTheNodesStayAsTheyWere) {
    Host();
    Write("Morlo/Outbound/a.2.5020.2", "node 2's echomail");
    Write("Morlo/Outbound/h.2.5020.2", "\\Morlo\\Nodes\\N2\\kept.zip\r\n");
    Write("Morlo/Nodes/N2/kept.zip", "node 2's file");
    Write("Morlo/Nodes/N2/shown.zip", "node 2's file to show");
    const std::string config = Read("KVO.Cfg");
    const std::string own[] = {
        "^\\Morlo\\Outbound\\h.2.5020.2",
        "^\\Morlo\\Outbound\\.\\a.2.5020.2",
        "^KVO.Cfg",
        "^\\Morlo\\System\\Addresses",
    };
    std::string list;
    for (const std::string& line : own) {
        list += line + "\r\n";
    }
    list += "^\\Morlo\\Nodes\\N2\\kept.zip\r\n\\Morlo\\Nodes\\N2\\shown.zip\r\n";
    Write("Morlo/Outbound/h.1.200.5", list);
    RunResult result = Run();
    EXPECT_EQ(1, result.ExitCode);
    for (const std::string& line : own) {
        EXPECT_THAT(result.Out, HasSubstr("Names KVO's own file or a node's waiting mail or list, "
                                          "not brought in: " +
                                          line.substr(1) + "\nAdding " + line))
            << line;
    }
    EXPECT_THAT(result.Out, HasSubstr("Marked entry in another node's directory, not moved: "
                                      "\\Morlo\\Nodes\\N2\\kept.zip\n"));
    EXPECT_EQ(list.substr(0, list.rfind("\\Morlo\\Nodes\\N2\\shown.zip")) +
                  "^\\Morlo\\Nodes\\N1\\shown.zip\r\n",
              Read("Morlo/Outbound/h.1.200.5"));
    EXPECT_EQ("shown.zip", ListDirectory(Path("Morlo/Nodes/N1")));
    // Node 2's own things stay node 2's: its mail went to its directory.
    EXPECT_EQ(config, Read("KVO.Cfg"));
    EXPECT_EQ("h.1.200.5 h.2.5020.2", ListDirectory(Path("Morlo/Outbound")));
    EXPECT_EQ("^\\Morlo\\Nodes\\N2\\kept.zip\r\n^\\Morlo\\Nodes\\N2\\0000ffff." + TodayCode() +
                  "0\r\n",
              Read("Morlo/Outbound/h.2.5020.2"));
    EXPECT_EQ("node 2's file", Read("Morlo/Nodes/N2/kept.zip"));
}

TEST_F(Neighbours, NoFileInASharedDirectoryIsReplaced) {
    Host("N1\\");
    Write("Morlo/Nodes/N1/12345678.PKT", "node 2's packet");
    Write("Morlo/Outbound/h.2.5020.2", "^\\Morlo\\Nodes\\N1\\12345678.PKT\r\n");
    Write("Files/12345678.PKT", "node 1's file");
    Write("Morlo/Outbound/h.1.200.5", "^\\Files\\12345678.PKT\r\n");
    RunResult result = Run();
    EXPECT_EQ(0, result.ExitCode);
    EXPECT_THAT(result.Out, HasSubstr("Name in use in a directory that another node shares, left "
                                      "for a later run: \\Files\\12345678.PKT\n"));
    EXPECT_EQ("node 2's packet", Read("Morlo/Nodes/N1/12345678.PKT"));
    EXPECT_EQ("node 1's file", Read("Files/12345678.PKT"));
    EXPECT_EQ("^\\Files\\12345678.PKT\r\n", Read("Morlo/Outbound/h.1.200.5"));
    EXPECT_EQ("^\\Morlo\\Nodes\\N1\\12345678.PKT\r\n", Read("Morlo/Outbound/h.2.5020.2"));
}

TEST_F(Neighbours, ALinkToAListRewrittenEarlierInTheRunIsNotBroughtIn) {
    // Node 1.200.5 comes first and its list is rewritten, a new file under
    // the old name; node 2.5020.2 lists a link that leads to it.
    SKIP_UNDER_WINE("a symbolic link");
    Host();
    Write("Files/F.zip", "node 1's file");
    Write("Morlo/Outbound/h.1.200.5", "\\Files\\F.zip\r\n");
    MakeDirectory(Path("Links"));
    ASSERT_EQ(0, symlink(Path("Morlo/Outbound/h.1.200.5").c_str(), Path("Links/list").c_str()));
    Write("Morlo/Outbound/h.2.5020.2", "\\Links\\list\r\n");
    RunResult result = Run();
    EXPECT_THAT(result.Out, HasSubstr("Names KVO's own file or a node's waiting mail or list, "
                                      "not brought in: \\Links\\list\n"
                                      "Adding \\Links\\list to the Xfer List\n"));
    EXPECT_EQ(1, result.ExitCode);
    EXPECT_EQ("", ListDirectory(Path("Morlo/Nodes/N2")));
    EXPECT_EQ("\\Links\\list\r\n", Read("Morlo/Outbound/h.2.5020.2"));
    EXPECT_EQ("^\\Morlo\\Nodes\\N1\\F.zip\r\n", Read("Morlo/Outbound/h.1.200.5"));
}

} // namespace
