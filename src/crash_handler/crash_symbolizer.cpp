#include "crash_handler/crash_symbolizer.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace quorvex::utils {
namespace {

const Dwfl_Callbacks kCallbacks = {
    .find_elf = dwfl_linux_proc_find_elf,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

// __cxa_demangle allocates with malloc, hence free as the deleter. C names such as main are not
// mangled, make it fail and come back unchanged.
std::string demangle(const char* name) {
    if (name == nullptr) return "??";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

std::string hex(uint64_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// One line per frame: "#3 0x55d0... libfoo.so function+0x1c at file.cpp:42".
std::string describeFrame(Dwfl* dwfl, int index, uint64_t address, uint64_t faultPc) {
    std::ostringstream line;
    line << "#" << index << " " << hex(address);
    // Return addresses point after the call; look the call itself up. The faulting instruction
    // (and the innermost frame) is an exact address.
    const bool exact = index == 0 || address == faultPc;
    // A 5-byte call at 0x1000 returns to 0x1005; looking up 0x1004 still hits the call. Without
    // the step back, a call that ends a function would be shown as the function after it.
    const Dwarf_Addr lookup = !exact && address > 0 ? address - 1 : address;
    Dwfl_Module* module = dwfl != nullptr ? dwfl_addrmodule(dwfl, lookup) : nullptr;
    if (module == nullptr) return line.str() + " ??";
    const char* moduleName = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    line << " " << (moduleName != nullptr ? moduleName : "??");
    GElf_Off offset = 0;
    GElf_Sym symbol;
    const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
    line << " " << demangle(name);
    if (name != nullptr) line << "+" << hex(offset);
    if (Dwfl_Line* source = dwfl_module_getsrc(module, lookup)) {
        int lineNumber = 0;
        const char* file = dwfl_lineinfo(source, nullptr, &lineNumber, nullptr, nullptr, nullptr);
        if (file != nullptr) line << " at " << file << ":" << lineNumber;
    }
    return line.str();
}

}  // namespace

std::string symbolizeCrashReport(const std::string& rawReport) {
    const size_t stackAt = rawReport.find("\nstack:\n");
    if (stackAt == std::string::npos) return {};
    const size_t mapsAt = rawReport.find("\nmaps:\n", stackAt);
    const std::string header = rawReport.substr(0, stackAt + 1);
    // 8 is the length of the stack heading with both line breaks. The maps heading may share the
    // second one, so a report without frames gives mapsAt = stackAt + 7 and a length of 0.
    const std::string stackText =
        rawReport.substr(stackAt + 8, mapsAt == std::string::npos ? std::string::npos : mapsAt + 1 - (stackAt + 8));
    std::string maps = mapsAt == std::string::npos ? std::string() : rawReport.substr(mapsAt + 7);

    uint64_t faultPc = 0;
    if (const size_t pcAt = header.find("\npc="); pcAt != std::string::npos) {
        faultPc = std::strtoull(header.c_str() + pcAt + 4, nullptr, 16);
    }
    std::vector<uint64_t> addresses;
    std::istringstream stackLines(stackText);
    for (std::string item; std::getline(stackLines, item);) {
        if (!item.empty()) addresses.push_back(std::strtoull(item.c_str(), nullptr, 16));
    }

    Dwfl* dwfl = dwfl_begin(&kCallbacks);
    // The modules come from the crashed process's saved map, not from this process, so the
    // recorded addresses fit them.
    if (dwfl != nullptr && !maps.empty()) {
        dwfl_report_begin(dwfl);
        if (FILE* mapsFile = fmemopen(maps.data(), maps.size(), "r")) {
            dwfl_linux_proc_maps_report(dwfl, mapsFile);
            std::fclose(mapsFile);
        }
        dwfl_report_end(dwfl, nullptr, nullptr);
    }
    std::ostringstream out;
    out << header << "stack:\n";
    for (size_t i = 0; i < addresses.size(); ++i) out << describeFrame(dwfl, static_cast<int>(i), addresses[i], faultPc) << "\n";
    if (dwfl != nullptr) dwfl_end(dwfl);
    out << "maps:\n" << maps;
    return out.str();
}

}  // namespace quorvex::utils
