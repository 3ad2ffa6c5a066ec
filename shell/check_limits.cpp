/*
 * Builds the configuration check's warnings from a ConfigReading while its loaded files are still
 * held. It checks whether config.ini has any of its three known sections, which launcher.dat
 * sections are not entry numbers and which numbers have no section, how many entries exceed the
 * item limit, and why a modified file would not be written back. ConfigWarnings returns nothing
 * when either file object is absent, and skips the launcher.dat numbering checks when a file
 * failed to open. LoadProblem returns the first non-empty load problem, checking config.ini before
 * launcher.dat.
 */
#include "shell/check_limits.h"

#include <set>

#include "config/config.h"
#include "platform/text.h"
#include "settings/launcher_settings.h"

namespace {

// Why the launcher would leave a loaded file as it is, or empty.
std::string WriteBackWarning(const char* pszName, const CConfigFile& file)
{
    if (!file.IsModified()) return std::string(); // nothing to write back
    // A recorded block reason is reported first; write permission is tested only when there is
    // none.
    if (!file.GetWriteBackBlock().empty())
        return std::string(pszName) + ": not written back by the launcher: " + file.GetWriteBackBlock();
    if (!file.CanWriteBack())
        return std::string(pszName) + ": not written back by the launcher: the file or its folder may not be written";
    return std::string();
}

void AddSectionWarnings(const ConfigReading& reading, std::vector<std::string>* pWarnings)
{
    bool bAny = false;
    // FindSection's result is taken as a truth value, and the search stops once one section is
    // found.
    for (const char* pszSection : {"path", "run", "setting"}) bAny = bAny || reading.pConfig->FindSection(pszSection);
    if (!bAny)
        pWarnings->push_back("config.ini: none of the sections [path], [run], [setting]: every value takes its "
                             "default");
}

// launcher.dat is read by entry number 0..n-1, n its section count: other
// section names count but are never read, and a missing number is read as an
// entry with every key at its default.
void AddItemWarnings(const ConfigReading& reading, std::vector<std::string>* pWarnings)
{
    const CConfigFile& items = *reading.pItems;
    // The section count minus one is taken as n, the number of entries. For example, a count of 4
    // means entries 0 to 2 are expected.
    const int nSections = static_cast<int>(items.CountSections()) - 1;
    // Entries at or past nRead were cut by the limit, so their absence is not reported below.
    const int nRead = nSections - reading.nItemsBeyondLimit;
    if (reading.nItemsBeyondLimit > 0)
        pWarnings->push_back("launcher.dat: " + std::to_string(reading.nItemsBeyondLimit) +
                             " entries beyond the first " + std::to_string(MAX_LAUNCH_ITEMS) + " are not loaded");
    std::set<std::string> numbers;
    // Numbers found as section names are struck from this set by the loop below; what remains are
    // numbers with no section.
    for (int i = 0; i < nSections; ++i) numbers.insert(std::to_string(i));
    size_t nReported = 0; // a few of each kind say enough
    for (const auto& pSection : items.GetSections()) {
        // The erase comes before the count test, so numbers are still struck off after ten names
        // have been reported.
        if (pSection->m_strName.empty() || numbers.erase(pSection->m_strName) > 0 || nReported >= 10) continue;
        ++nReported;
        pWarnings->push_back("launcher.dat: section [" + AnsiToUtf8(pSection->m_strName) +
                             "] is no entry number from 0 to " + std::to_string(nSections - 1) + " and is never read");
    }
    nReported = 0;
    // std::set orders these as text, so "10" comes before "2", and the first ten reported follow
    // that order.
    for (const std::string& strNumber : numbers) {
        // nReported++ is reached only for numbers below nRead, so only those count toward the ten.
        if (std::stoi(strNumber) >= nRead || nReported++ >= 10) continue;
        pWarnings->push_back("launcher.dat: entry " + strNumber + " has no section [" + strNumber +
                             "]: it is read with every key at its default");
    }
}

} // namespace

std::vector<std::string> ConfigWarnings(const ConfigReading& reading)
{
    std::vector<std::string> warnings;
    if (!reading.pConfig || !reading.pItems) return warnings;
    AddSectionWarnings(reading, &warnings);
    // Checking section numbers needs a loaded launcher.dat, so it is skipped when any file failed
    // to open.
    if (reading.strFailedFile.empty()) AddItemWarnings(reading, &warnings);
    for (const auto& [pszName, pFile] :
         {std::pair{"config.ini", reading.pConfig.get()}, std::pair{"launcher.dat", reading.pItems.get()}}) {
        if (pFile->GetFileName().empty()) continue; // not loaded
        const std::string strWarning = WriteBackWarning(pszName, *pFile);
        if (!strWarning.empty()) warnings.push_back(strWarning);
    }
    return warnings;
}

// config.ini is tested first, so its problem is the one given when both files have one.
std::string LoadProblem(const ConfigReading& reading)
{
    for (const CConfigFile* pFile : {reading.pConfig.get(), reading.pItems.get()}) {
        if (pFile && !pFile->GetLoadProblem().empty()) return pFile->GetLoadProblem();
    }
    return std::string();
}
