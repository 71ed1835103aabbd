/*
 * Hands out one constant record of US-English separators, formats and names by reference.
 */
#include "excel/model/XLSFormatSettings5.h"

const TXLSFormatSettings& XLSFormatSettings() {
  // Built once, on the first call; the initialisers are positional and must follow the struct's
  // field order.
  static const TXLSFormatSettings settings{
      '.', ',', ',', '/', ':', 1, "M/d/yyyy", "dddd, MMMM d, yyyy", "h:mm AM/PM", "h:mm:ss AM/PM", "AM", "PM",
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
       "November", "December"},
      {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}};
  return settings;
}
