/*
 * Builds the fatal report, shows it and ends the program. It also installs handlers so that
 * allocation failure and std::terminate take the same path. The report joins ABORT_TEXT with the
 * build date and time, the source path and line, the program version, and the condition and
 * message when they are given.
 */
#include "Errors.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "Utils.h"

#ifdef KORVEL_FUZZ
#include "FatalReportException.h"
#endif

const char* const Errors::ABORT_TEXT =
    "The program aborted unexpectedly. Please send these informations to the developing team for debug:\n\n"
    "Le programme a quitte inopinement. Merci d'envoyer les informations suivantes a l'equipe de developpement "
    "pour corriger le bug :\n\n"
    "El programa se interrumpe inesperadamente. Por favor enviase estas informaciones a el equipo de "
    "programacion para el depuracion del programa :\n\n";

// Reports show this text until setProgramVersion replaces it.
std::string Errors::programVersion = "(unknown)";

namespace {

[[noreturn]] void onOutOfMemory() {
    FATAL_ERROR("out of memory");
}

[[noreturn]] void onTerminate() {
    FATAL_ERROR("unexpected termination (std::terminate)");
}

// Allocation failures and std::terminate end in the same fatal report.
struct FatalHandlersInstaller {
    FatalHandlersInstaller() {
        std::set_new_handler(onOutOfMemory);
        std::set_terminate(onTerminate);
    }
};

// Its constructor runs during static initialisation, so the handlers are in place before main.
const FatalHandlersInstaller fatalHandlersInstaller;

} // namespace

std::string Errors::buildReport(const char* date, const char* file, unsigned long line, const char* time,
                                const char* condition, const char* message) {
    std::string report = ABORT_TEXT;
    report += "\n__DATE__ ";
    report += date;
    report += "\n__FILE__ ";
    report += file;
    report += "\n__LINE__ ";
    // Utils::itoa returns a new array, which is freed right after it is appended.
    char* const lineText = Utils::itoa(static_cast<int>(line));
    report += lineText;
    delete[] lineText;
    report += "\n__TIME__ ";
    report += time;
    report += "\nProgram version: ";
    report += programVersion;
    // FATAL_ERROR passes a null condition and a one-argument FATAL_CHECK passes a null message; a
    // null one leaves its line out of the report.
    if (condition != nullptr) {
        report += "\nCondition: ";
        report += condition;
    }
    if (message != nullptr) {
        report += "\nMessage: ";
        report += message;
    }
    report += "\n";
    return report;
}

void Errors::printErrorAndQuit(const char* date, const char* file, unsigned long line, const char* time,
                               const char* condition, const char* message) {
    const std::string report = buildReport(date, file, line, time, condition, message);
#ifdef KORVEL_FUZZ
    // Fuzzing builds hand the failure back to the fuzz target instead of ending the run.
    throw FatalReportException(report);
#else
    printError(report);
    // exit(1) runs static destructors and atexit handlers, unlike abort.
    std::exit(1);
#endif
}

void Errors::printError(const std::string& text) {
    Utils::messageBox(text, "Problem");
    std::fputs("ERROR : ", stderr);
    std::fputs(text.c_str(), stderr);
    std::fputs("\n", stderr);
    // Flushing pushes the line out even when the program exits right after.
    std::fflush(stderr);
}

void Errors::setProgramVersion(const std::string& text) {
    programVersion = text;
}

const std::string& Errors::getProgramVersion() {
    return programVersion;
}
