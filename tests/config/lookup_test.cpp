// Lookups, typed reads, and the operations that build the model.
#include <climits>

#include "config_fixture.h"
#include "tests/config/colliding_names.h"

namespace {

// An object whose sections and keys are created as Load would create them.
class Model : public ::testing::Test {
protected:
    // Load sets both create flags while it reads, so Put builds sections and keys the same way
    // Load would.
    void SetUp() override { m_file.SetFlags(CConfigFile::CreateMissingSections | CConfigFile::CreateMissingKeys); }
    void Put(const char* pszSection, const char* pszKey, const char* pszValue)
    {
        ASSERT_TRUE(m_file.PutValue(pszKey, pszValue, "", pszSection));
    }
    // RemoveAll empties the object and its file name, so its destruction has nothing to write.
    void TearDown() override { m_file.RemoveAll(); }

    CConfigFile m_file;
};

TEST_F(Model, NamesMatchIgnoringAsciiCase)
{
    Put("Setting", "ConfigMute", "1");
    // ReadValue takes the key first and the section second.
    EXPECT_EQ(m_file.ReadValue("configmute", "SETTING"), "1");
    ASSERT_NE(m_file.FindSection("sEtTiNg"), nullptr);
    EXPECT_EQ(m_file.FindSection("sEtTiNg")->m_strName, "Setting");
    EXPECT_EQ(m_file.FindKey("CONFIGMUTE", "setting")->m_strKey, "ConfigMute");
    // Only ASCII letters fold: code page 949 bytes compare as they are.
    Put("\xC7\xD1", "k", "v");
    // 0xC7 and 0xE7 differ only in the bit that separates ASCII 'G' from 'g', yet they do not
    // match, because folding applies to ASCII letters only.
    EXPECT_EQ(m_file.FindSection("\xE7\xF1"), nullptr);
}

TEST_F(Model, MissingSectionOrKeyFindsNothing)
{
    Put("s", "k", "v");
    EXPECT_EQ(m_file.FindKey("k", "other"), nullptr);
    EXPECT_EQ(m_file.FindKey("other", "s"), nullptr);
    EXPECT_EQ(m_file.FindSection("k"), nullptr);
    // A missing section gives an empty string, as a missing key does.
    EXPECT_EQ(m_file.ReadValue("k", "other"), "");
}

TEST_F(Model, ReadStringFallsBackForEmptyAndMissing)
{
    Put("s", "empty", "");
    Put("s", "set", "x");
    // An empty value falls back to the default just like a missing key.
    EXPECT_EQ(m_file.ReadString("empty", "s", "def"), "def");
    EXPECT_EQ(m_file.ReadString("missing", "s", "def"), "def");
    EXPECT_EQ(m_file.ReadString("set", "s", "def"), "x");
}

struct IntCase {
    const char* pszValue;
    std::int32_t nExpected;
};

class ReadIntRule : public Model, public ::testing::WithParamInterface<IntCase> {};

TEST_P(ReadIntRule, FollowsAtoi)
{
    Put("s", "k", GetParam().pszValue);
    // ReadInt takes (key, section) and QueryInt takes (section, key); both must give the same
    // result.
    EXPECT_EQ(m_file.ReadInt("k", "s", -99), GetParam().nExpected);
    EXPECT_EQ(m_file.QueryInt("s", "k", -99), GetParam().nExpected);
}

// Leading white space and a sign are accepted, parsing stops at the first non-digit ("12abc" gives
// 12), text without digits gives 0, an empty value gives the default -99, and values out of range
// clamp to INT32_MAX or INT32_MIN.
INSTANTIATE_TEST_SUITE_P(Values, ReadIntRule,
                         ::testing::Values(IntCase{"42", 42}, IntCase{" 42", 42}, IntCase{"\t-7", -7}, IntCase{"+5", 5},
                                           IntCase{"12abc", 12}, IntCase{"abc", 0}, IntCase{"-", 0}, IntCase{"", -99},
                                           IntCase{"2147483647", INT32_MAX}, IntCase{"-2147483648", INT32_MIN},
                                           IntCase{"99999999999", INT32_MAX},
                                           IntCase{"-99999999999999999999", INT32_MIN}));

TEST_F(Model, QueryIntOfMissingKeyIsTheDefault) { EXPECT_EQ(m_file.QueryInt("s", "none", 7), 7); }

TEST_F(Model, QueryStringConvertsAndStripsWhiteSpace)
{
    Put("", "plain", " value");
    Put("s", "korean", " \xC7\xD1\xB1\xDB\xA1\xA1"); // "한글" and an ideographic space
    Put("s", "spaces", "\t \v");
    // QueryString converts code page 949 bytes to UTF-16 and strips white space at both ends, the
    // ideographic space included; the default " def " is stripped too.
    EXPECT_EQ(std::u16string(m_file.QueryString("", "plain", "")), u"value");
    EXPECT_EQ(std::u16string(m_file.QueryString("S", "KOREAN", "")), u"한글");
    EXPECT_EQ(std::u16string(m_file.QueryString("s", "spaces", "d")), u"");
    EXPECT_EQ(std::u16string(m_file.QueryString("s", "missing", " def ")), u"def");
}

TEST_F(Model, CreateSectionRefusesAnExistingName)
{
    EXPECT_TRUE(m_file.CreateSection("Run", "; c"));
    EXPECT_FALSE(m_file.CreateSection("RUN", "; other"));
    // "" is refused because the unnamed section already exists.
    EXPECT_FALSE(m_file.CreateSection("", ""));
    // The unnamed section and Run make 2; the first comment of Run is kept.
    EXPECT_EQ(m_file.CountSections(), 2u);
    EXPECT_EQ(m_file.FindSection("run")->m_strComment, "; c");
}

TEST_F(Model, PutValueReplacesInPlaceAndErasesComment)
{
    ASSERT_TRUE(m_file.PutValue("Key", "1", "; one", "s"));
    Put("s", "next", "x");
    ASSERT_TRUE(m_file.PutValue("KEY", "2", "", "S"));
    // The key keeps its place and its first spelling "Key", and the empty comment argument erases
    // "; one".
    EXPECT_EQ(Describe(m_file), "[]{}\n[s]{}\nKey=2{}\nnext=x{}\n");
}

TEST(PutValueFlags, WithoutCreateFlagsOnlyExistingKeysChange)
{
    CConfigFile file;
    EXPECT_FALSE(file.PutValue("k", "v", "", "missing"));
    // Without CreateMissingKeys even the unnamed section, which exists, gains no key.
    EXPECT_FALSE(file.PutValue("k", "v", "", ""));
    EXPECT_EQ(file.CountSections(), 1u);
    EXPECT_FALSE(file.IsModified());

    file.SetFlags(CConfigFile::CreateMissingSections);
    // With CreateMissingSections alone the call makes the section, then fails on the key and
    // returns false.
    EXPECT_FALSE(file.PutValue("k", "v", "", "new")); // the section is made, the key is not
    EXPECT_NE(file.FindSection("new"), nullptr);
    file.SetFlags(CConfigFile::CreateMissingKeys);
    EXPECT_TRUE(file.PutValue("k", "v", "", "new"));
    file.SetFlags(0);
    // With no flags an existing key still changes, found ignoring case in both section and key
    // name.
    EXPECT_TRUE(file.PutValue("K", "w", "", "NEW"));
    EXPECT_EQ(file.ReadValue("k", "new"), "w");
    file.RemoveAll();
}

TEST(SetFileName, OnlyARealChangeMarksModified)
{
    CConfigFile file;
    file.SetFileName("\\a.ini");
    EXPECT_FALSE(file.IsModified());
    file.SetFileName("\\A.INI");
    // A change in case only is not a change: IsModified stays false, yet the new spelling is
    // stored.
    EXPECT_FALSE(file.IsModified());
    EXPECT_EQ(file.GetFileName(), "\\A.INI");
    file.SetFileName("\\b.ini");
    EXPECT_TRUE(file.IsModified());
    EXPECT_EQ(file.GetFileName(), "\\b.ini");
    file.RemoveAll();
}

TEST(RemoveAll, EmptiesEverything)
{
    CConfigFile file;
    file.SetFlags(CConfigFile::CreateMissingSections | CConfigFile::CreateMissingKeys);
    file.PutValue("k", "v", "", "s");
    file.SetFileName("\\x.ini");
    file.RemoveAll();
    EXPECT_EQ(file.CountSections(), 0u);
    EXPECT_EQ(file.CountKeys(), 0u);
    EXPECT_EQ(file.GetFileName(), "");
    EXPECT_FALSE(file.IsModified());
    // RemoveAll removes the unnamed section too, so not even "" is found.
    EXPECT_EQ(file.FindSection(""), nullptr);
}

TEST(TrimAndSplit, FollowTheLineRules)
{
    std::string strText = " \t=:a b:=\r\n";
    // TrimText strips spaces, tabs, '=', ':', CR and LF from both ends and keeps those inside,
    // e.g. " \t=:a b:=\r\n" becomes "a b".
    CConfigFile::TrimText(strText);
    EXPECT_EQ(strText, "a b");
    strText = " =\r\n:";
    CConfigFile::TrimText(strText);
    EXPECT_EQ(strText, "");

    std::string strLine = "a = b";
    // SplitKey cuts at the first delimiter, returns the trimmed key and leaves the untrimmed rest
    // in the argument; without a delimiter the rest is "".
    EXPECT_EQ(CConfigFile::SplitKey(strLine), "a");
    EXPECT_EQ(strLine, " b");
    strLine = "a:b=c";
    EXPECT_EQ(CConfigFile::SplitKey(strLine), "a");
    EXPECT_EQ(strLine, "b=c");
    strLine = " key ";
    EXPECT_EQ(CConfigFile::SplitKey(strLine), "key");
    EXPECT_EQ(strLine, "");
}

// Names that share slots of the fast hash, crafted or only alike: the index
// notices the long probes and hashes them with its keyed hash, so they
// spread like random names, and every one is still found.
struct ClusterCase {
    const char* pszName;
    std::vector<std::string> names;
};

// Names like key0 ... key19999 differ only in a few final digits.
std::vector<std::string> Sequential(int nCount)
{
    std::vector<std::string> names;
    for (int i = 0; i < nCount; ++i) names.push_back("key" + std::to_string(i));
    return names;
}

class ClusteringNames : public TempDevice, public ::testing::WithParamInterface<ClusterCase> {};

TEST_P(ClusteringNames, SpreadLikeRandomOnes)
{
    const std::vector<std::string>& names = GetParam().names;
    std::string strText = "[s]\n";
    for (const std::string& strName : names) strText += strName + "=1\n";
    WriteFile("names.ini", strText);
    CConfigFile file;
    ASSERT_TRUE(file.Load("\\names.ini"));
    const ConfigSection* pSection = file.FindSection("s");
    ASSERT_NE(pSection, nullptr);
    // IsKeyed shows that the index left the fast hash for its keyed one after seeing long probes.
    EXPECT_TRUE(pSection->m_indexKeys.IsKeyed());
    EXPECT_LT(pSection->m_indexKeys.LongestProbe(), 200u);
    EXPECT_EQ(pSection->m_aKeys.size(), names.size());
    for (const std::string& strName : names) EXPECT_NE(file.FindKey(strName, "s"), nullptr) << strName;
    file.RemoveAll();
}

// 4096 names all share one fast-hash tag; 20000 numbered names share only their prefix.
INSTANTIATE_TEST_SUITE_P(Names, ClusteringNames,
                         ::testing::Values(ClusterCase{"CraftedToCollide", CollidingNames(4096)},
                                           ClusterCase{"NumberedAlike", Sequential(20000)}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(CollidingNames, ShareOneTagOfTheFastHash)
{
    // Checks the generator itself: each name's low 32 bits of HashFoldedName equal its tag.
    for (const std::string& strName : CollidingNames(256))
        EXPECT_EQ(static_cast<std::uint32_t>(HashFoldedName(strName)), 0x5EED5EEDu);
}

} // namespace
