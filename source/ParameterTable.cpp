/*
 * Maps each ParameterUnit to the short symbol shown to people and to the unit's name in the LV2
 * units vocabulary.
 */
#include "ParameterTable.h"

const char* unitSymbol (ParameterUnit unit) noexcept
{
    switch (unit)
    {
    case ParameterUnit::milliseconds:
        return "ms";
    case ParameterUnit::hertz:
        return "Hz";
    case ParameterUnit::degrees:
        return "deg";
    case ParameterUnit::percent:
        return "%";
    case ParameterUnit::decibels:
        return "dB";
    case ParameterUnit::none:
        break;
    }
    // none, and any value outside the enumeration, ends here with an empty string.
    return "";
}

const char* lv2UnitName (ParameterUnit unit) noexcept
{
    switch (unit)
    {
    case ParameterUnit::milliseconds:
        return "ms";
    case ParameterUnit::hertz:
        return "hz";
    case ParameterUnit::degrees:
        return "degree";
    case ParameterUnit::percent:
        return "pc";
    case ParameterUnit::decibels:
        return "db";
    case ParameterUnit::none:
        break;
    }
    // The same cases give nullptr here instead.
    return nullptr;
}
