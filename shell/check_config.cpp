/*
 * Produces the offline check's report. CheckConfig gets the settings singleton, runs the same
 * ReadConfig the launcher loads with, and gathers warnings while the loaded files are still held.
 * It then discards the files and either reports the file that could not be opened or renders the
 * report. Report turns each part (config values, kept launch items, dropped entries, the settings
 * record, screen warnings and other warnings) into lists of Field. The same lists feed both the
 * JSON form and the text form, so the two carry the same names and values in the same order. The
 * singleton is destroyed whenever it was obtained.
 */
#include "shell/check_config.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "settings/launcher_settings.h"
#include "shell/check_limits.h"
#include "shell/check_screens.h"

namespace {

std::string JsonText(std::u16string_view strText)
{
    std::string strOut = "\"";
    for (char ch : WideToUtf8(strText)) {
        const unsigned char uch = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            strOut += '\\';
            strOut += ch;
        } else if (uch < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", uch);
            strOut += buf;
        } else {
            strOut += ch;
        }
    }
    return strOut + "\"";
}

// One named field of a report, rendered as JSON or as text.
struct Field {
    std::string strName;
    // A ready-made JSON value: a quoted, escaped string from JsonText, or the bare digits from
    // IntField.
    std::string strJson;
    // Unescaped UTF-8, printed as it stands by TextBlock.
    std::string strText;
};

Field TextField(const char* pszName, std::u16string_view strValue)
{
    return {pszName, JsonText(strValue), WideToUtf8(strValue)};
}

// Every integer member is widened to long long so this one helper serves them all, and JSON and
// text get the same decimal digits.
Field IntField(const char* pszName, long long nValue)
{
    const std::string strValue = std::to_string(nValue);
    return {pszName, strValue, strValue};
}

// Joins "name": value pairs with a comma and a space, with names inserted unescaped. An empty list
// gives {}.
std::string JsonObject(const std::vector<Field>& fields)
{
    std::string strOut = "{";
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) strOut += ", ";
        strOut += "\"" + fields[i].strName + "\": " + fields[i].strJson;
    }
    return strOut + "}";
}

// Writes one "name = value" line per field, each prefixed by pszIndent.
std::string TextBlock(const std::vector<Field>& fields, const char* pszIndent)
{
    std::string strOut;
    for (const Field& field : fields) strOut += pszIndent + field.strName + " = " + field.strText + "\n";
    return strOut;
}

// This order is the order of keys in both report forms.
std::vector<Field> ItemFields(const LaunchItem& item)
{
    return {IntField("x", item.x),
            IntField("y", item.y),
            IntField("w", item.w),
            IntField("h", item.h),
            TextField("title", item.title),
            TextField("respath1", item.respath1),
            TextField("respath2", item.respath2),
            TextField("respath3", item.respath3),
            TextField("exepath", item.exepath),
            TextField("exetitle", item.exetitle),
            TextField("action", item.action),
            IntField("enable", item.enable),
            IntField("message", item.message),
            IntField("wparam", item.wparam),
            IntField("lparam", item.lparam),
            TextField("error", item.error)};
}

// The printed key names differ from the members they show; for example, tavocall shows
// m_strCallPath.
std::vector<Field> ConfigFields(const LauncherSettings& settings)
{
    return {TextField("nandflash", settings.m_strNandFlash), TextField("tavocall", settings.m_strCallPath),
            TextField("ennavi", settings.m_strAltNavPath),   TextField("navpath", settings.m_strNavPath),
            IntField("company", settings.m_nCompany),        IntField("ForeLauncher", settings.m_nForeLauncher),
            IntField("ConfigMute", settings.m_nConfigMute),  TextField("path", settings.m_strStatePath)};
}

// The section number is turned into text through UTF-8 so that it fits TextField. The reason is
// the same fixed text for every dropped entry.
std::vector<Field> DroppedFields(const DroppedEntry& entry)
{
    return {TextField("section", Utf8ToWide(std::to_string(entry.nSection))), TextField("title", entry.strTitle),
            TextField("exepath", entry.strExePath),
            TextField("reason", u"program file not found: " + entry.strExePath)};
}

// Missing, and any value outside the listed cases, falls out of the switch to the last text.
std::u16string RecordSource(RecordOrigin origin)
{
    switch (origin) {
    case RecordOrigin::File:
        return u"file";
    case RecordOrigin::ShortFile:
        return u"file (short; missing bytes take the defaults)";
    case RecordOrigin::Unreadable:
        return u"defaults (the file cannot be opened)";
    case RecordOrigin::Missing:
        break;
    }
    return u"defaults (the file is missing; the launcher creates it)";
}

// level is what LoadedLevel derives from the record, shown beside the raw brightness.
std::vector<Field> RecordFields(const ConfigReading& reading)
{
    return {IntField("muted", reading.record.muted), IntField("volume", reading.record.volume),
            IntField("brightness", reading.record.brightness), TextField("source", RecordSource(reading.recordOrigin)),
            IntField("level", LoadedLevel(reading.record))};
}

// fieldsOf is a std::function, so callers must name T explicitly: a plain function name cannot be
// deduced into it.
template <typename T>
std::string JsonArray(const std::vector<T>& entries, const std::function<std::vector<Field>(const T&)>& fieldsOf)
{
    std::string strOut = "[";
    for (size_t i = 0; i < entries.size(); ++i) strOut += (i > 0 ? ", " : "") + JsonObject(fieldsOf(entries[i]));
    return strOut + "]";
}

// Texts that are already UTF-8 go through Utf8ToWide only to reuse JsonText's escaping.
std::string JsonStrings(const std::vector<std::string>& texts)
{
    std::string strOut = "[";
    for (size_t i = 0; i < texts.size(); ++i) strOut += (i > 0 ? ", " : "") + JsonText(Utf8ToWide(texts[i]));
    return strOut + "]";
}

std::string Report(bool bJson, const LauncherSettings& settings, const ConfigReading& reading,
                   const std::vector<std::string>& warnings)
{
    // Copies the m_nItems kept items out of the settings' array so that the vector-based helpers
    // can take them.
    std::vector<LaunchItem> items(settings.m_pItems, settings.m_pItems + settings.m_nItems);
    // The JSON form is one object on a single line ending in a newline, with its keys in the same
    // order as the text sections.
    if (bJson) {
        return "{\"root\": " + JsonText(Utf8ToWide(GetDeviceRoot())) +
               ", \"config\": " + JsonObject(ConfigFields(settings)) +
               ", \"items\": " + JsonArray<LaunchItem>(items, ItemFields) +
               ", \"dropped\": " + JsonArray<DroppedEntry>(reading.dropped, DroppedFields) +
               ", \"record\": " + JsonObject(RecordFields(reading)) +
               ", \"screens\": " + ScreenWarningsJson(CheckScreens(settings)) +
               ", \"warnings\": " + JsonStrings(warnings) + "}\n";
    }
    std::string strOut =
        "device root: " + GetDeviceRoot() + "\n[config.ini]\n" + TextBlock(ConfigFields(settings), "  ");
    strOut += "[launch items] " + std::to_string(items.size()) + " kept\n";
    for (size_t i = 0; i < items.size(); ++i) {
        strOut += "  item " + std::to_string(i) + "\n" + TextBlock(ItemFields(items[i]), "    ");
    }
    strOut += "[dropped] " + std::to_string(reading.dropped.size()) + "\n";
    for (const DroppedEntry& entry : reading.dropped) strOut += TextBlock(DroppedFields(entry), "    ");
    strOut += "[settings record]\n" + TextBlock(RecordFields(reading), "  ");
    strOut += ScreenWarningsText(CheckScreens(settings));
    strOut += "[warnings] " + std::to_string(warnings.size()) + "\n";
    for (const std::string& strWarning : warnings) strOut += "  " + strWarning + "\n";
    return strOut;
}

} // namespace

int CheckConfig(bool bJson, std::string* pOut, std::string* pError)
{
    // A null instance is reported as out of memory, and 1 is returned without DestroyInstance.
    LauncherSettings* pSettings = LauncherSettings::GetInstance();
    if (pSettings == nullptr) {
        *pError = "out of memory";
        return 1;
    }
    // The same reading the launcher's load starts with; what the load then
    // applies (INI write-back, a new settings record, wave device, volume)
    // is left out by forgetting the loaded files.
    ConfigReading reading = pSettings->ReadConfig();
    const std::vector<std::string> warnings = ConfigWarnings(reading);
    reading.Discard();
    int nStatus = 0;
    // A failed file takes precedence over the report: only *pError is set and the status is 1,
    // even though warnings were gathered. The message gives the path as read, the path ResolvePath
    // maps it to, and LoadProblem's reason.
    if (!reading.strFailedFile.empty()) {
        const std::string strHost = ResolvePath(reading.strFailedFile);
        *pError = "cannot open " + WideToUtf8(reading.strFailedFile) + " (" + strHost + "): " + LoadProblem(reading);
        nStatus = 1;
    } else {
        *pOut = Report(bJson, *pSettings, reading, warnings);
    }
    // Runs on both outcomes, after Report has finished with the settings.
    LauncherSettings::DestroyInstance();
    return nStatus;
}
