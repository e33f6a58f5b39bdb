#ifndef SCENARIO_H
#define SCENARIO_H

// What the end-to-end launcher (tst_endtoend) and the reader it drives
// (endtoend-reader) agree on: the scenario names, the environment that passes
// them, and the texts of the books they use.
namespace Scenario {

// Names the scenario the driver plays; without it the reader runs untouched.
constexpr const char *kScenarioVariable = "TARVELLO_E2E_SCENARIO";
// The book file the import scenario types into the file dialog.
constexpr const char *kBookVariable = "TARVELLO_E2E_BOOK";
// Where the driver saves the screen when a step fails.
constexpr const char *kShotVariable = "TARVELLO_E2E_SHOT";

// Logged in: open a downloaded book, highlight with the mouse, search a word
// and open its hit, close.
constexpr const char *kLibrary = "library";
// No account: import a local book through the main menu, read and highlight it.
constexpr const char *kImport = "import";
// After the import: the imported book opened again from the library.
constexpr const char *kReopen = "reopen";

// No account: the account page's bookstore page (a hostile one) shown, its
// link to another host clicked.
constexpr const char *kBookstore = "bookstore";
// The driver's line for each address the reader hands to the desktop.
constexpr const char *kDesktopLine = "end-to-end driver: desktop handler: ";
// The bookstore page's link the driver clicks.
constexpr const char *kBookstoreLink = "https://example.org/elsewhere";

// The driver's last line when every step of its scenario was done.
constexpr const char *kDoneLine = "end-to-end driver: every step done";

// The service's books (their chapters read "The first chapter of <title>."
// and "The second chapter of <title>.", and their search index holds both).
constexpr const char *kServiceBookTitles[] = {"Harbour Lights", "Winter Orchard"};
constexpr int kServiceBookIds[] = {2001, 2002};
constexpr const char *kHighlightedWords = "first chapter";
// Searched in the book opened: its one hit is in the second chapter.
constexpr const char *kSearchedWord = "second";
constexpr const char *kSearchedChapter = "Text/chapter2.xhtml";
constexpr const char *kSearchedChapterText = "The second chapter of";

// The imported book.
constexpr const char *kImportedTitle = "The Lighthouse Keeper";
constexpr const char *kImportedChapterOne = "The keeper climbed the stairs before dawn.";
constexpr const char *kImportedChapterTwo = "A ship came round the point at noon.";
constexpr const char *kImportedHighlightedWords = "round the point";

} // namespace Scenario

#endif // SCENARIO_H
