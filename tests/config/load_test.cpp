// Load: how lines become sections, keys and comments.
#include <sys/stat.h>

#include "config_fixture.h"

namespace {

struct LoadCase {
    const char* pszName;
    std::string input;
    std::string expected; // Describe() of the loaded object
};

class LoadRules : public TempDevice, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadRules, ReadsTheModel)
{
    CConfigFile file;
    LoadText(file, GetParam().input);
    EXPECT_EQ(Describe(file), GetParam().expected);
}

// "a=" plus these 509 characters fill one 511-character piece exactly, so in the case below the
// rest of that line, "b=2", is read as a line of its own.
const std::string kLong509(509, 'v');

// Every expected text starts with "[]{}" because the unnamed section is listed first even when it
// holds nothing. Worked cases: "drive=C:" keeps "C" because trailing delimiters are trimmed;
// "key=" and "bare" have no value and leave no key; in "[s]\na=1\n[]\nb=2\n" the empty header
// switches back to the unnamed section, so b lands before [s]. The lambda turns each pszName into
// the test's name.
INSTANTIATE_TEST_SUITE_P(
    Lines, LoadRules,
    ::testing::Values(
        LoadCase{"SpaceAfterDelimiterStaysInValue", "key = value\n", "[]{}\nkey= value{}\n"},
        LoadCase{"ColonAndEqualsAreOneDelimiter", "a=b:c\nx:y=z\n", "[]{}\na=b:c{}\nx=y=z{}\n"},
        LoadCase{"TrailingDelimitersAreTrimmed", "drive=C:\nkey=\nbare\n", "[]{}\ndrive=C{}\n"},
        LoadCase{"NoCommentsAfterAValue", "key=value ; note\n", "[]{}\nkey=value ; note{}\n"},
        LoadCase{"LeadingSpaceAndDelimitersIgnored", "  ; note\n  [Sec]\n =: k=v\n", "[]{}\n[Sec]{|; note}\nk=v{}\n"},
        LoadCase{"HeaderTextIsNotTrimmed", "[ Sec ]\na=1\n", "[]{}\n[ Sec ]{}\na=1{}\n"},
        LoadCase{"KeysBeforeAnyHeaderAreUnnamed", "a=1\n[s]\nb=2\n", "[]{}\na=1{}\n[s]{}\nb=2{}\n"},
        LoadCase{"TextAfterClosingBracketStays", "[a]b\nk=v\n", "[]{}\n[ab]{}\nk=v{}\n"},
        LoadCase{"OnlyTheLastBracketGoes", "[a]]\n", "[]{}\n[a]]{}\n"},
        LoadCase{"HeaderWithoutBracketTakesTheRest", "[abc\nk=v\n", "[]{}\n[abc]{}\nk=v{}\n"},
        LoadCase{"EmptyHeaderIsTheUnnamedSection", "[s]\na=1\n[]\nb=2\n", "[]{}\nb=2{}\n[s]{}\na=1{}\n"},
        LoadCase{"RepeatedHeaderContinuesFirstSection", "[Sec]\na=1\n[o]\n; lost\n[SEC]\nb=2\n",
                 "[]{}\n[Sec]{}\na=1{}\nb=2{}\n[o]{}\n"},
        LoadCase{"RepeatedKeyKeepsPlaceAndCaseTakesLastValue", "; first\nKey=1\nother=x\nkey=2\n",
                 "[]{}\nKey=2{}\nother=x{}\n"},
        LoadCase{"RepeatedKeyTakesCommentOfLastOccurrence", "Key=1\n# again\nKEY=2\n", "[]{}\nKey=2{|# again}\n"},
        LoadCase{"BlankLinesKeepCommentPending", "; a\n\n# b\n\n\nk=v\n", "[]{}\nk=v{|; a|# b}\n"},
        LoadCase{"KeyWithoutValueLeavesCommentPending", "; c\nnovalue\nk=v\n", "[]{}\nk=v{|; c}\n"},
        LoadCase{"CommentAtTheEndIsLost", "k=v\n; tail\n", "[]{}\nk=v{}\n"},
        LoadCase{"LastLineWithoutLineFeedCounts", "a=1\nb=2", "[]{}\na=1{}\nb=2{}\n"},
        LoadCase{"LastHeaderWithoutLineFeedCounts", "a=1\n[end]", "[]{}\na=1{}\n[end]{}\n"},
        LoadCase{"CarriageReturnsAreTrimmed", "; c\r\n[s]\r\nk = v\r\n", "[]{}\n[s]{|; c}\nk= v{}\n"},
        LoadCase{"LongLineIsReadIn511CharacterPieces", "a=" + kLong509 + "b=2\n",
                 "[]{}\na=" + kLong509 + "{}\nb=2{}\n"},
        LoadCase{"LineEndsAtItsFirstNul", std::string("a=1\0junk=2\nb=2\n", 15), "[]{}\na=1{}\nb=2{}\n"},
        LoadCase{"CodePage949BytesAreStoredAsTheyAre", "[\xC7\xD1]\n\xB1\xDB=\xB0\xAA\n",
                 "[]{}\n[\xC7\xD1]{}\n\xB1\xDB=\xB0\xAA{}\n"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.pszName); });

class LoadFile : public TempDevice {};

TEST_F(LoadFile, CrLfFileLoadsAsLfFile)
{
    const std::string strLf = "; top\n[path]\nnandflash = \\NandFlash\n\n# note\n[run]\nplayer:x.exe\n";
    std::string strCrLf;
    // Each '\n' becomes "\r\n", so the two files differ only in carriage returns.
    for (char ch : strLf) strCrLf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    CConfigFile lf, crlf;
    LoadText(lf, strLf, "lf.ini");
    LoadText(crlf, strCrLf, "crlf.ini");
    EXPECT_EQ(Describe(crlf), Describe(lf));
    // Both the model and the composed text must match, so the carriage returns leave no trace
    // anywhere.
    EXPECT_EQ(crlf.ComposeText(), lf.ComposeText());
}

// Lines of every length up to 700 characters, over several read blocks: a
// line longer than 511 characters is cut there, and its rest (no delimiter)
// is ignored.
TEST_F(LoadFile, LongFileReadsEveryLineInPieces)
{
    std::string strText;
    // Line i is "k<i>=" followed by i 'v's, so lengths run from 3 to well past 511.
    for (int i = 0; i < 700; ++i) strText += "k" + std::to_string(i) + "=" + std::string(i, 'v') + "\r\n";
    CConfigFile file;
    LoadText(file, strText);
    // 700 lines give 699 keys: "k0=" has an empty value, and a line without a value adds no key.
    ASSERT_EQ(file.CountKeys(), 699u); // "k0=" has no value
    for (int i = 1; i < 700; ++i) {
        const std::string strKey = "k" + std::to_string(i);
        // A piece holds the key, the '=' and the value; e.g. for k600 that is 511 - 4 - 1 = 506
        // 'v's, so min(600, 506) are kept.
        const size_t nRoom = 511 - strKey.size() - 1;
        ASSERT_EQ(file.ReadValue(strKey, ""), std::string(std::min<size_t>(i, nRoom), 'v')) << strKey;
    }
    // RemoveAll also clears the file name and the modified state, so destruction writes nothing
    // back.
    file.RemoveAll();
}

TEST_F(LoadFile, CountsSectionsWithTheUnnamedOne)
{
    CConfigFile file;
    // [a], [b] and [c] plus the unnamed section make 4; [A] continues [a] because names match
    // ignoring case.
    LoadText(file, "[a]\n[b]\nk=v\n[c]\n[A]\n");
    EXPECT_EQ(file.CountSections(), 4u);
    EXPECT_EQ(file.CountKeys(), 1u);
}

TEST_F(LoadFile, EmptyFileLoadsUnmodified)
{
    CConfigFile file;
    LoadText(file, "");
    EXPECT_EQ(file.CountSections(), 1u);
    EXPECT_FALSE(file.IsModified());
    // The name given to Load is kept even though the file held nothing.
    EXPECT_EQ(file.GetFileName(), "\\config.ini");
}

TEST_F(LoadFile, FlagsAreOnlyOnWhileLoading)
{
    CConfigFile file;
    LoadText(file, "a=1\n");
    // Load leaves the flags as it found them: 0 here, and CreateMissingKeys after the SetFlags
    // call below.
    EXPECT_EQ(file.GetFlags(), 0u);
    file.SetFlags(CConfigFile::CreateMissingKeys);
    LoadText(file, "b=1\n");
    EXPECT_EQ(file.GetFlags(), CConfigFile::CreateMissingKeys);
}

TEST_F(LoadFile, UnopenableFileFailsAndChangesNothing)
{
    CConfigFile file;
    LoadText(file, "a=1\n");
    const std::string strBefore = Describe(file);
    std::filesystem::create_directory(HostPath("folder"));
    EXPECT_FALSE(file.Load("\\missing.ini"));
    // "\folder" names a directory, which must fail like a missing file.
    EXPECT_FALSE(file.Load("\\folder"));
    // A failed Load keeps both the model and the earlier file name.
    EXPECT_EQ(Describe(file), strBefore);
    EXPECT_EQ(file.GetFileName(), "\\config.ini");
}

// A file that may be read but not written loads; it is simply not written
// back (the write-back fails and leaves it as it was).
TEST_F(LoadFile, ReadOnlyFileLoadsAndStaysAsItIs)
{
    // chmod does not stop the superuser from writing, so the test would prove nothing there.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    WriteFile("ro.ini", "a = 1\n");
    ::chmod(HostPath("ro.ini").c_str(), 0444);
    {
        CConfigFile file;
        ASSERT_TRUE(file.Load("\\ro.ini"));
        // The value keeps the space that followed the delimiter.
        EXPECT_EQ(file.ReadValue("a", ""), " 1");
        EXPECT_FALSE(file.CanWriteBack());
    }
    // After destruction the file still holds exactly the bytes written by WriteFile.
    EXPECT_EQ(ReadFile("ro.ini"), "a = 1\n");
}

TEST_F(LoadFile, SecondLoadAddsAndRenames)
{
    CConfigFile file;
    LoadText(file, "[s]\na=1\n", "one.ini");
    LoadText(file, "[S]\na=2\nb=3\n", "two.ini");
    // The second load merges into the first: [S] continues [s] under its first spelling, a takes
    // the new value 2 and b is added.
    EXPECT_EQ(Describe(file), "[]{}\n[s]{}\na=2{}\nb=3{}\n");
    // The object now names the file it loaded last.
    EXPECT_EQ(file.GetFileName(), "\\two.ini");
    file.RemoveAll();
}

TEST_F(LoadFile, LoadAfterRemoveAllRecreatesTheUnnamedSection)
{
    CConfigFile file;
    file.RemoveAll();
    LoadText(file, "[s]\na=1\n");
    // No "[]" line appears: after RemoveAll the unnamed section is absent, and this load has no
    // key before its first header.
    EXPECT_EQ(Describe(file), "[s]{}\na=1{}\n");
    file.RemoveAll();
    LoadText(file, "a=1\n[s]\nb=2\n");
    // Here a key precedes the first header, and the unnamed section is back in first place.
    EXPECT_EQ(Describe(file), "[]{}\na=1{}\n[s]{}\nb=2{}\n");
    file.RemoveAll();
}

} // namespace

namespace {

// What the launcher reads stays as it was; only the write-back is withheld
// when the file held something the engine does not keep.
struct LossCase {
    const char* pszName;
    std::string input;
    const char* pszReason; // in GetWriteBackBlock(); "" when the load keeps the file
};

class LossyLoad : public TempDevice, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LossyLoad, WithholdsTheWriteBack)
{
    WriteFile("config.ini", GetParam().input);
    {
        CConfigFile file;
        ASSERT_TRUE(file.Load("\\config.ini"));
        const std::string strBlock = file.GetWriteBackBlock();
        // An empty reason means the load kept the whole file and nothing more is checked.
        if (*GetParam().pszReason == 0) {
            EXPECT_EQ(strBlock, "");
            return;
        }
        EXPECT_NE(strBlock.find(GetParam().pszReason), std::string::npos) << strBlock;
        // While a block reason is set, an explicit Save fails as well.
        EXPECT_FALSE(file.Save());
    }
    EXPECT_EQ(ReadFile("config.ini"), GetParam().input); // also not on destruction
}

// With its line feed, "k=" plus 508 'v's is 511 bytes and passes, while 510 'v's make 513 bytes
// and block the write-back. In the block-end case the newlines and "[s]\n" take 65536 - 511 bytes,
// so the 600-byte last line starts 511 bytes before offset 65536 and runs past it. A byte-order
// mark blocks only at the file's start; inside a value it is text.
INSTANTIATE_TEST_SUITE_P(
    Files, LossyLoad,
    ::testing::Values(LossCase{"LineOver511Bytes", "[s]\nk=" + std::string(510, 'v') + "\n", "longer than 511 bytes"},
                      LossCase{"LineOf511BytesFits", "[s]\nk=" + std::string(508, 'v') + "\n", ""},
                      LossCase{"LastLineOver511BytesWithoutLineFeed", "[s]\nk=" + std::string(600, 'v'),
                               "longer than 511"},
                      LossCase{"LongLineAtTheEndOfAReadBlock",
                               std::string(65536 - 511 - 4, '\n') + "[s]\n" + std::string(600, 'v'), "longer than 511"},
                      LossCase{"NulByte", std::string("[s]\nk=v\0w\n", 10), "NUL byte"},
                      LossCase{"ByteOrderMark", "\xEF\xBB\xBF[s]\nk=v\n", "byte-order mark"},
                      LossCase{"ByteOrderMarkLaterIsText", "[s]\nk=\xEF\xBB\xBFv\n", ""},
                      LossCase{"LinesEndedByCarriageReturn", "[s]\rk=v\r", "carriage return"},
                      LossCase{"CrLfLineEnds", "[s]\r\nk=v\r\n", ""},
                      LossCase{"CrLfOverBlockBoundaries",
                               [] {
                                   // The built text is 188,895 bytes, several times 65536, so many
                                   // CR LF pairs lie at offsets past any single read.
                                   std::string strText = "[s]\r\n";
                                   for (int i = 0; i < 20000; ++i) strText += "k" + std::to_string(i) + "=v\r\n";
                                   return strText;
                               }(),
                               ""}),
    [](const auto& info) { return std::string(info.param.pszName); });

using LoadFileLimits = TempDevice;

TEST_F(LoadFileLimits, OversizedFileIsRefused)
{
    // "[s]\n" plus MaxFileSize bytes is 4 bytes over the limit.
    WriteFile("big.ini", "[s]\n" + std::string(CConfigFile::MaxFileSize, ';'));
    CConfigFile file;
    EXPECT_FALSE(file.Load("\\big.ini"));
    EXPECT_EQ(file.GetLoadProblem(), "larger than 4194304 bytes");
    // The refused load leaves the model as before: only the unnamed section.
    EXPECT_EQ(file.CountSections(), 1u);
    // This file is exactly MaxFileSize bytes and loads; the successful load clears the earlier
    // problem text.
    WriteFile("fits.ini", "[s]\n" + std::string(CConfigFile::MaxFileSize - 4, ';'));
    EXPECT_TRUE(file.Load("\\fits.ini"));
    EXPECT_EQ(file.GetLoadProblem(), "");
    file.RemoveAll();
}

} // namespace
