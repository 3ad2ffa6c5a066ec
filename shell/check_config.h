// The offline configuration check: reads the configuration exactly as the
// launcher does, through the same code, touches nothing, and reports it.
#pragma once

#include <string>

// Writes the report (text or one JSON object) to *pOut and the reason of a
// failure to *pError. Returns the exit status: 0 when the configuration loads.
int CheckConfig(bool bJson, std::string* pOut, std::string* pError);
