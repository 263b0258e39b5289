// Which source file each generated font is made from: the stroke sets behind font numbers
// 3..20, and the metric file behind each standard PostScript name.
#pragma once

namespace fontgen {

struct s_stroke_source {
    int number;
    const char* file;  // .jhf file of the stroke set
};

// font3 is the plain single-stroke roman every axis label uses.
constexpr s_stroke_source stroke_sources[] = {
    {3, "rowmans"},   {4, "greeks"},    {5, "rowmand"},   {6, "rowmant"},  {7, "greekc"},   {8, "timesi"},
    {9, "mathlow"},   {10, "symbolic"}, {11, "gothiceng"}, {12, "scripts"}, {13, "scriptc"},  {14, "timesr"},
    {15, "cyrillic"}, {16, "timesib"},  {17, "timesrb"},  {18, "timesg"},  {19, "futuram"},  {20, "markers"},
};

struct s_metric_source {
    const char* name;  // standard name, case kept
    const char* file;  // .afm file of the metric-compatible face
};

constexpr s_metric_source metric_sources[] = {
    {"Times-Roman", "NimbusRoman-Regular"},
    {"Times-Bold", "NimbusRoman-Bold"},
    {"Times-Italic", "NimbusRoman-Italic"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
    {"Helvetica", "NimbusSans-Regular"},
    {"Helvetica-Bold", "NimbusSans-Bold"},
    {"Helvetica-Oblique", "NimbusSans-Italic"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
    {"Courier", "NimbusMonoPS-Regular"},
    {"Courier-Bold", "NimbusMonoPS-Bold"},
    {"Courier-Oblique", "NimbusMonoPS-Italic"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
    {"Symbol", "StandardSymbolsPS"},
    {"ZapfDingbats", "D050000L"},
    {"Helvetica-Narrow", "NimbusSansNarrow-Regular"},
    {"Helvetica-NarrowBold", "NimbusSansNarrow-Bold"},
    {"Helvetica-NarrowBoldOblique", "NimbusSansNarrow-BoldOblique"},
    {"Helvetica-NarrowOblique", "NimbusSansNarrow-Oblique"},
    {"ITCAvantGarde-Book", "URWGothic-Book"},
    {"ITCAvantGarde-BookOblique", "URWGothic-BookOblique"},
    {"ITCAvantGarde-Demi", "URWGothic-Demi"},
    {"ITCAvantGarde-DemiOblique", "URWGothic-DemiOblique"},
    {"ITCBookman-Demi", "URWBookman-Demi"},
    {"ITCBookman-DemiItalic", "URWBookman-DemiItalic"},
    {"ITCBookman-Light", "URWBookman-Light"},
    {"ITCBookman-LightItalic", "URWBookman-LightItalic"},
    {"ITCZapfChancery-MediumItalic", "Z003-MediumItalic"},
    {"NewCenturySchlbk-Bold", "C059-Bold"},
    {"NewCenturySchlbk-BoldItalic", "C059-BdIta"},
    {"NewCenturySchlbk-Italic", "C059-Italic"},
    {"NewCenturySchlbk-Roman", "C059-Roman"},
    {"Palatino-Bold", "P052-Bold"},
    {"Palatino-BoldItalic", "P052-BoldItalic"},
    {"Palatino-Italic", "P052-Italic"},
    {"Palatino-Roman", "P052-Roman"},
};

}  // namespace fontgen
