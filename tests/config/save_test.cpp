// Save: the canonical layout, the write-back on destruction, and failures.
#include <sys/stat.h>
#include <unistd.h>

#include "config_fixture.h"

namespace {

class SaveFile : public TempDevice {
protected:
    // Loads the bytes, lets the object write them back on destruction, and
    // returns the written file.
    std::string Rewrite(const std::string& bytes)
    {
        {
            CConfigFile file;
            // Leaving this block destroys the object, and destruction writes back a modified
            // model.
            LoadText(file, bytes);
        }
        return ReadFile("config.ini");
    }
};

TEST_F(SaveFile, FiveLineExampleBecomesSevenLines)
{
    // In the written layout a blank line precedes each named section's comment and header, so the
    // five lines become seven.
    EXPECT_EQ(Rewrite("; top\n[path]\nnandflash=\\NandFlash\n[run]\nplayer = \\x.exe\n"),
              "\n; top\n[path]\nnandflash=\\NandFlash\n\n[run]\nplayer= \\x.exe\n");
}

TEST_F(SaveFile, LoadSaveLoadSaveWritesTheSameBytes)
{
    const std::string strInput = "top = 1\r\n; about a\r\n\r\n[a]\r\nx:1\r\n# about y\r\n; more\r\ny = two\r\n"
                                 "[b]c\r\n[A]\r\nz=3\r\n[\r\n[b]c]\r\n; dropped\r\n[] \r\nlast=\xC7\xD1";
    const std::string strFirst = Rewrite(strInput);
    CConfigFile first;
    LoadText(first, strFirst, "copy.ini");
    const std::string strSecond = Rewrite(strFirst);
    // The first rewrite is already in the layout, so rewriting it again gives the same bytes and
    // the same model.
    EXPECT_EQ(strSecond, strFirst);
    CConfigFile second;
    LoadText(second, strSecond, "copy2.ini");
    EXPECT_EQ(Describe(second), Describe(first));
    first.RemoveAll();
    second.RemoveAll();
}

TEST_F(SaveFile, LayoutOfCommentsHeadersAndKeys)
{
    EXPECT_EQ(Rewrite("[first]\n"), "\n[first]\n");
    // Keys of the unnamed section come first with no blank line before them; the next section's
    // block starts with one.
    EXPECT_EQ(Rewrite("u=1\n; c\n[s]\nk=v\n"), "u=1\n\n; c\n[s]\nk=v\n");
    // A key with a comment gets a blank line before that comment.
    EXPECT_EQ(Rewrite("[s]\n# c1\n;c2\nk=v\nl=w\n"), "\n[s]\n\n# c1\n;c2\nk=v\nl=w\n");
}

TEST_F(SaveFile, CommentsWithoutMarkerGetOne)
{
    CConfigFile file;
    file.SetFlags(CConfigFile::CreateMissingSections | CConfigFile::CreateMissingKeys);
    file.CreateSection("s", "hello");
    file.PutValue("k", "v", "  # note", "s");
    file.PutValue("l", "w", "one\n; two", "s");
    // "hello" gains "; ", "  # note" keeps its own marker once trimmed, and in "one\n; two" only
    // the unmarked first line gains one.
    EXPECT_EQ(file.ComposeText(), "\n; hello\n[s]\n\n# note\nk=v\n\n; one\n; two\nl=w\n");
    file.RemoveAll();
}

TEST(FormatComment, MarksOnlyUnmarkedComments)
{
    EXPECT_EQ(CConfigFile::FormatComment("hello"), "; hello");
    EXPECT_EQ(CConfigFile::FormatComment("# note"), "# note");
    EXPECT_EQ(CConfigFile::FormatComment("\n; a\n; b"), "; a\n; b");
    // A comment of only white space and delimiters formats to nothing.
    EXPECT_EQ(CConfigFile::FormatComment(" =\n "), "");
}

TEST(WriteLine, AddsOneLineFeedAndNeverCuts)
{
    std::string strOut;
    // The return value counts the bytes appended: "a=1\n" is 4; "c\r" already ends a line and
    // gains nothing, so it is 2, and "" becomes "\n", 1 byte.
    EXPECT_EQ(CConfigFile::WriteLine(strOut, "%s=%d", "a", 1), 4u);
    EXPECT_EQ(CConfigFile::WriteLine(strOut, "b\n"), 2u);
    EXPECT_EQ(CConfigFile::WriteLine(strOut, "c\r"), 2u);
    EXPECT_EQ(CConfigFile::WriteLine(strOut, "%s", ""), 1u);
    EXPECT_EQ(strOut, "a=1\nb\nc\r\n");
    const std::string strLong(3000, 'x');
    strOut.clear();
    // No cut here: 2 + 3000 + 1 = 3003 bytes.
    EXPECT_EQ(CConfigFile::WriteLine(strOut, "k=%s", strLong.c_str()), 3003u);
    EXPECT_EQ(strOut, "k=" + strLong + "\n");
}

TEST_F(SaveFile, LongCommentBlockIsWrittenInFullAndReadsBack)
{
    std::string strInput = "[s]\n";
    for (int i = 0; i < 40; ++i) strInput += "; comment line " + std::to_string(i) + "\n";
    strInput += "key=value\n";
    const std::string strWritten = Rewrite(strInput);
    EXPECT_NE(strWritten.find("; comment line 39\nkey=value\n"), std::string::npos);
    CConfigFile file;
    LoadText(file, strWritten, "again.ini");
    EXPECT_EQ(file.ReadValue("key", "s"), "value");
    // The key's comment is the 40 comment lines with their line feeds: the input minus "[s]\n" (4
    // bytes) and "key=value\n" (10 bytes).
    EXPECT_EQ(file.FindKey("key", "s")->m_strComment.size(), strInput.size() - 4 - 10);
    file.RemoveAll();
}

TEST(ComposeText, SkipsKeysWithoutKeyText)
{
    CConfigFile file;
    file.SetFlags(CConfigFile::CreateMissingSections | CConfigFile::CreateMissingKeys);
    file.PutValue("", "lost", "; lost too", "s");
    file.PutValue("top", "1", "", "");
    // The key with an empty name is left out together with its comment, but its section's header
    // is still written.
    EXPECT_EQ(file.ComposeText(), "top=1\n\n[s]\n");
    file.RemoveAll();
}

TEST_F(SaveFile, DestructionWritesOnlyWhenModified)
{
    const std::string strOnlyComments = "; nothing\n\n# but comments\n";
    // A file of comments only comes back byte for byte, while "[s]\nk = v\n" below comes back in
    // the written layout.
    EXPECT_EQ(Rewrite(strOnlyComments), strOnlyComments);
    const std::string strCanonical = "\n[s]\nk=v\n";
    EXPECT_EQ(Rewrite("[s]\nk = v\n"), "\n[s]\nk= v\n");
    EXPECT_EQ(Rewrite(strCanonical), strCanonical);
}

TEST_F(SaveFile, ChecksRunInOrder)
{
    CConfigFile file;
    file.SetFlags(CConfigFile::CreateMissingKeys);
    file.PutValue("k", "v", "", "");
    // The file name is checked first: without one Save fails and the content stays marked
    // modified.
    EXPECT_FALSE(file.Save()); // no file name, even with content
    EXPECT_TRUE(file.IsModified());
    file.RemoveAll();
    file.SetFileName("\\config.ini");
    // With a name but no content Save fails too, and no file is created.
    EXPECT_FALSE(file.Save()); // nothing to save
    EXPECT_FALSE(Exists("config.ini"));
}

TEST_F(SaveFile, FailsWhereTheFileCannotBeCreated)
{
    std::filesystem::create_directory(HostPath("folder"));
    // One name lies in a folder that does not exist, the other names a directory.
    for (const char* pszName : {"\\missing\\config.ini", "\\folder"}) {
        CConfigFile file;
        file.SetFlags(CConfigFile::CreateMissingKeys);
        file.PutValue("k", "v", "", "");
        file.SetFileName(pszName);
        EXPECT_FALSE(file.Save()) << pszName;
        EXPECT_TRUE(file.IsModified());
        file.RemoveAll();
    }
    EXPECT_FALSE(Exists("missing"));
    EXPECT_TRUE(std::filesystem::is_directory(HostPath("folder")));
    // No folder was created, the directory was not replaced and nothing was left inside it.
    EXPECT_TRUE(std::filesystem::is_empty(HostPath("folder")));
}

TEST_F(SaveFile, FailsInAFolderWithoutWriteAccess)
{
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any folder";
    WriteFile("ro/config.ini", "[s]\nk = v\n");
    ::chmod(HostPath("ro").c_str(), 0555);
    CConfigFile file;
    ASSERT_TRUE(file.Load("\\ro\\config.ini"));
    // The file's own mode allows writing, but the read-only folder makes Save fail and the old
    // bytes stay.
    EXPECT_FALSE(file.Save());
    file.RemoveAll();
    EXPECT_EQ(ReadFile("ro/config.ini"), "[s]\nk = v\n");
}

TEST_F(SaveFile, ReplacedFileKeepsItsModeAndLeavesNoTemporaryFile)
{
    WriteFile("config.ini", "[s]\nk = v\n");
    ::chmod(HostPath("config.ini").c_str(), 0640);
    Rewrite(ReadFile("config.ini"));
    struct stat st;
    ASSERT_EQ(::stat(HostPath("config.ini").c_str(), &st), 0);
    // The replaced file keeps the mode 0640 set before the rewrite.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_root)) names.push_back(entry.path().filename());
    // Only config.ini remains, so the rewrite left no other file in the folder.
    EXPECT_EQ(names, std::vector<std::string>{"config.ini"});
}

TEST_F(SaveFile, WritesThroughASymbolicLink)
{
    WriteFile("real/config.ini", "[s]\nk = v\n");
    // The link target is relative, so it resolves against the link's own folder under m_root.
    std::filesystem::create_symlink("real/config.ini", HostPath("config.ini"));
    CConfigFile file;
    ASSERT_TRUE(file.Load("\\config.ini"));
    ASSERT_TRUE(file.Save());
    EXPECT_TRUE(std::filesystem::is_symlink(HostPath("config.ini")));
    // The link stays a link, and the file it points to receives the new bytes.
    EXPECT_EQ(ReadFile("real/config.ini"), "\n[s]\nk= v\n");
}

} // namespace
