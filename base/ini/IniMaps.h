// The two ordered maps of an INI document: section name to its keys, and key
// name to value. Both take their nodes from the document's arena and are
// ordered by SIniNameLess (unsigned bytes), the order that Write follows.
// Nodes never move, so the document's index may point at them.
#pragma once

#include <map>
#include <utility>

#include "base/ini/IniArena.h"
#include "base/ini/IniText.h"

namespace CBase {

// Key name to value.
using CIniKeyMap = std::map<CIniText, CIniText, SIniNameLess, CIniAllocator<std::pair<const CIniText, CIniText>>>;
// Section name to its keys.
using CIniSectionMap = std::map<CIniText, CIniKeyMap, SIniNameLess, CIniAllocator<std::pair<const CIniText, CIniKeyMap>>>;

}  // namespace CBase
