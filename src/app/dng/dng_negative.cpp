/*
 * Turns the negative's camera, date and exposure fields into the text forms EXIF and XMP use and
 * builds the XMP packet as one string. BuildXmpPacket first writes single values as attributes of
 * the rdf:Description start tag, then closes that tag and adds the array values as child elements.
 * Make, model and orientation are written even when empty or at their default; the other fields
 * depend on a test for a usable value.
 */
#include "app/dng/dng_negative.h"

#include <cstdio>
#include <sstream>

namespace quorvex::app::dng {
namespace {

// Both kinds of quote are escaped, so the result fits attributes as well as element text. Line
// breaks are dropped with the other control characters, while the bytes of multi-byte UTF-8
// characters pass unchanged.
std::string xmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Control characters are not allowed in XML 1.0 text.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

// Adding 0.5 before the cast rounds to the nearest numerator, which is right only for values that
// are not negative. The fraction is not reduced: 2.8 over 100 gives 280/100, and 0.02 over 1000000
// gives 20000/1000000.
std::string rationalText(double value, uint32_t denominator) {
    std::ostringstream s;
    const auto scaled = static_cast<long long>(value * denominator + 0.5);
    s << scaled << '/' << denominator;
    return s.str();
}

}  // namespace

// Tests each field's range alone, so 31 February passes. A default-constructed date has year 0 and
// fails, which marks it as not set.
bool DngDateTime::isValid() const {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
           hour <= 23 && minute <= 59 && second <= 59;
}

// A valid date gives exactly 19 characters; snprintf cuts longer results to the buffer.
std::string DngDateTime::exifText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04u:%02u:%02u %02u:%02u:%02u", year, month, day, hour, minute,
                  second);
    return text;
}

std::string DngDateTime::xmpText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", year, month, day, hour, minute,
                  second);
    return text;
}

std::string BuildXmpPacket(const DngNegative& negative) {
    const DngExifFields& exif = negative.exif;
    std::ostringstream x;
    x << "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      << " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      << "  <rdf:Description rdf:about=\"\"\n"
      << "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      << "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
      << "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
      << "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n"
      << "    xmlns:exifEX=\"http://cipa.jp/exif/1.0/\"\n"
      << "   tiff:Make=\"" << xmlEscape(exif.make) << "\"\n"
      << "   tiff:Model=\"" << xmlEscape(exif.model) << "\"\n"
      << "   tiff:Orientation=\"" << negative.orientation << "\"\n";
    if (!exif.software.empty()) x << "   xmp:CreatorTool=\"" << xmlEscape(exif.software) << "\"\n";
    if (exif.dateTimeOriginal.isValid()) {
        x << "   exif:DateTimeOriginal=\"" << exif.dateTimeOriginal.xmpText() << "\"\n"
          << "   xmp:CreateDate=\"" << exif.dateTimeDigitized.xmpText() << "\"\n";
    }
    // The comparison with zero is also false for NaN, so an undefined exposure time is left out.
    if (exif.exposureTimeSec > 0.0f)
        x << "   exif:ExposureTime=\"" << rationalText(exif.exposureTimeSec, 1000000) << "\"\n";
    if (exif.fNumber > 0.0f) x << "   exif:FNumber=\"" << rationalText(exif.fNumber, 100) << "\"\n";
    if (exif.focalLengthMm > 0) x << "   exif:FocalLength=\"" << exif.focalLengthMm << "/1\"\n";
    if (!exif.serialNumber.empty()) x << "   aux:SerialNumber=\"" << xmlEscape(exif.serialNumber) << "\"\n";
    if (!exif.firmware.empty()) x << "   aux:Firmware=\"" << xmlEscape(exif.firmware) << "\"\n";
    if (!exif.lensMake.empty()) x << "   exifEX:LensMake=\"" << xmlEscape(exif.lensMake) << "\"\n";
    // Ends the start tag: attributes must be written above this line, child elements below it.
    x << "   >\n";
    if (exif.isoSpeed > 0)
        x << "   <exif:ISOSpeedRatings>\n    <rdf:Seq>\n     <rdf:li>" << exif.isoSpeed
          << "</rdf:li>\n    </rdf:Seq>\n   </exif:ISOSpeedRatings>\n";
    if (!exif.userComment.empty())
        x << "   <exif:UserComment>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">"
          << xmlEscape(exif.userComment) << "</rdf:li>\n    </rdf:Alt>\n   </exif:UserComment>\n";
    x << "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return x.str();
}

}  // namespace quorvex::app::dng
