// VTXtimeStamp.h - HL7 time stamps as OLE automation dates, the value of a date-time cell.
#pragma once

#include <string_view>

/// The OLE automation date (days since 30 December 1899, the time of day as the fraction) of the
/// time stamp at the start of text: YYYY[MM[DD[HH[MM[SS[.S...]]]]]], missing parts the start of
/// their period; a time zone or anything else after it is ignored. 0 when text starts with no
/// valid time stamp.
double VTXoleDateFromTimeStamp(std::string_view text);
