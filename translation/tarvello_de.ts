<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>AddHighlightDialog</name>
    <message>
        <source>Convert to note</source>
        <translation>In Notiz umwandeln</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Edit Highlight</source>
        <translation>Markierung bearbeiten</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
</context>
<context>
    <name>AddNotesDialog</name>
    <message>
        <source>Add Note</source>
        <translation>Notiz hinzufügen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Make Private</source>
        <translation>Privat machen</translation>
    </message>
    <message>
        <source>Make Public</source>
        <translation>Öffentlich machen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
</context>
<context>
    <name>BooksListing</name>
    <message>
        <source>Delete Book</source>
        <translation>eBook löschen</translation>
    </message>
    <message>
        <source>Do you want to delete selected eBook?</source>
        <translation>Möchten Sie das ausgewählte eBook löschen?</translation>
    </message>
</context>
<context>
    <name>CustomWebView</name>
    <message>
        <source>Add Highlight</source>
        <translation>Markierung hinzufügen</translation>
    </message>
    <message>
        <source>Add Note</source>
        <translation>Notiz hinzufügen</translation>
    </message>
    <message>
        <source>Annotation not stored</source>
        <translation>Anmerkung nicht gespeichert</translation>
    </message>
    <message>
        <source>Developer Tools</source>
        <translation>Entwicklerwerkzeuge</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>Notiz bearbeiten</translation>
    </message>
    <message>
        <source>Nothing annotated</source>
        <translation>Nichts angemerkt</translation>
    </message>
    <message>
        <source>Page not shown</source>
        <translation>Seite nicht angezeigt</translation>
    </message>
    <message>
        <source>Remove Highlight</source>
        <translation>Markierung entfernen</translation>
    </message>
    <message>
        <source>Remove Note</source>
        <translation>Notiz entfernen</translation>
    </message>
    <message>
        <source>The book's data file could not be written, so the annotation was left as it was.</source>
        <translation>Die Datendatei des Buches konnte nicht geschrieben werden, daher bleibt die Anmerkung, wie sie war.</translation>
    </message>
    <message>
        <source>The selected text lies outside every part of this page that a highlight or note can be attached to, so nothing was made.</source>
        <translation>Der ausgewählte Text liegt außerhalb aller Teile dieser Seite, an die eine Markierung oder Notiz angehängt werden kann, daher wurde nichts angelegt.</translation>
    </message>
    <message>
        <source>This page of the book could not be loaded.</source>
        <translation>Diese Seite des Buches konnte nicht geladen werden.</translation>
    </message>
</context>
<context>
    <name>EPUBModel</name>
    <message>
        <source>Index</source>
        <translation>Index</translation>
    </message>
</context>
<context>
    <name>FileBrowser</name>
    <message>
        <source>EPub (*.epub)</source>
        <translation>EPUB (*.epub)</translation>
    </message>
    <message>
        <source>Select ePub file</source>
        <translation>EPUB Datei auswählen</translation>
    </message>
</context>
<context>
    <name>FileManagement</name>
    <message>
        <source>Can&apos;t open nad read book data for: %1</source>
        <translation>Die eBook-Daten können nicht geöffnet und gelesen werden für: %1</translation>
    </message>
    <message>
        <source>File Management Error</source>
        <translation>Fehler in der Dateiverwaltung</translation>
    </message>
</context>
<context>
    <name>GridViewCell</name>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
</context>
<context>
    <name>ListViewCell</name>
    <message>
        <source>Book Description</source>
        <translation>Beschreibung des eBooks</translation>
    </message>
    <message>
        <source>Book Title</source>
        <translation>Titel des eBooks</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Verlag</translation>
    </message>
</context>
<context>
    <name>LoadingDialog</name>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen ...</translation>
    </message>
    <message>
        <source>Pleas wait. Preparing eBook.</source>
        <translation>Pleas wait. Preparing eBook.</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>Import</source>
        <translation>EPUB importieren</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>My %1 Stuff</source>
        <translation>Meine %1 App</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>Mein Konto</translation>
    </message>
    <message>
        <source>My Annotations</source>
        <translation>Meine Anmerkungen</translation>
    </message>
    <message>
        <source>My Desktop Reader</source>
        <translation>Mein Desktop-Reader</translation>
    </message>
    <message>
        <source>My eBook</source>
        <translation>Meine eBooks</translation>
    </message>
    <message>
        <source>Please log in to use this option</source>
        <translation>Bitte melden Sie sich an, um diese Option zu nutzen</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Synchronisieren</translation>
    </message>
</context>
<context>
    <name>MainScreen</name>
    <message>
        <source>%1 is not an EPUB book and was not imported.</source>
        <translation>%1 ist kein EPUB-Buch und wurde nicht importiert.</translation>
    </message>
    <message>
        <source>Deutsche</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>EPub (*.epub)</source>
        <translation>EPUB (*.epub)</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>Francais</source>
        <translation>Français</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>EPUB importieren</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>Mein Konto</translation>
    </message>
    <message>
        <source>My Annotations</source>
        <translation>Meine Anmerkungen</translation>
    </message>
    <message>
        <source>My eBooks</source>
        <translation>Meine eBooks</translation>
    </message>
    <message>
        <source>Select ePub file</source>
        <translation>EPUB Datei auswählen</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Synchronisieren</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Add Note</source>
        <translation>Notiz hinzufügen</translation>
    </message>
    <message>
        <source>Book not opened</source>
        <translation>Buch nicht geöffnet</translation>
    </message>
    <message>
        <source>Chapters</source>
        <translation>Kapitel</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Markieren</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Medien</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>No results</source>
        <translation>Keine Ergebnisse</translation>
    </message>
    <message>
        <source>Not all results are shown</source>
        <translation>Nicht alle Ergebnisse werden angezeigt</translation>
    </message>
    <message>
        <source>Notes and Highlights</source>
        <translation>Notizen und Markierungen</translation>
    </message>
    <message>
        <source>Open the book again?</source>
        <translation>Das Buch erneut öffnen?</translation>
    </message>
    <message>
        <source>Page Zoom</source>
        <translation>Seitenzoom</translation>
    </message>
    <message>
        <source>Reader started again</source>
        <translation>Reader neu gestartet</translation>
    </message>
    <message>
        <source>Search in book</source>
        <translation>Im eBook suchen</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>Sortieren</translation>
    </message>
    <message>
        <source>Switch to Pagination Mode</source>
        <translation>Wechseln zu Pagination-Mode</translation>
    </message>
    <message>
        <source>Switch to Scroll Mode</source>
        <translation>Wechseln zu Scroll-Mode</translation>
    </message>
    <message>
        <source>The book could not be prepared for reading.</source>
        <translation>Das Buch konnte nicht zum Lesen vorbereitet werden.</translation>
    </message>
    <message>
        <source>The last time &quot;%1&quot; was open, its page stopped the reader, which started again.

Open it again?</source>
        <translation>Als „%1“ zuletzt geöffnet war, hat seine Seite den Reader angehalten, der daraufhin neu gestartet ist.

Erneut öffnen?</translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; kept the reader from answering, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>Die Seite von „%1“ ließ den Reader nicht mehr reagieren, daher wurde der Reader neu gestartet.

Vor dem nächsten Öffnen dieses Buches werden Sie gefragt.</translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; took more memory than the reader allows, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>Die Seite von „%1“ belegte mehr Speicher, als der Reader erlaubt, daher wurde der Reader neu gestartet.

Vor dem nächsten Öffnen dieses Buches werden Sie gefragt.</translation>
    </message>
    <message>
        <source>Preparing &quot;%1&quot; took more work than the reader allows, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>Das Vorbereiten von „%1“ erforderte mehr Arbeit, als der Reader erlaubt, daher wurde der Reader neu gestartet.

Vor dem nächsten Öffnen dieses Buches werden Sie gefragt.</translation>
    </message>
    <message>
        <source>The last time &quot;%1&quot; was opened, preparing it stopped the reader, which started again.

Open it again?</source>
        <translation>Als „%1“ zuletzt geöffnet wurde, hat seine Vorbereitung den Reader angehalten, der daraufhin neu gestartet ist.

Erneut öffnen?</translation>
    </message>
    <message>
        <source>The book&apos;s file %1 is no longer there: it was moved or deleted. The book stays in the library until you delete it.</source>
        <translation>Die Datei des Buches %1 ist nicht mehr da: Sie wurde verschoben oder gelöscht. Das Buch bleibt in der Bibliothek, bis Sie es löschen.</translation>
    </message>
    <message>
        <source>There’s no media content in this eBook</source>
        <translation>Leider können in dieser Ansicht keine Multimedia-Inhalte angezeigt werden</translation>
    </message>
    <message>
        <source>This book cannot be searched</source>
        <translation>Dieses Buch kann nicht durchsucht werden</translation>
    </message>
    <message>
        <source>view</source>
        <translation>Ansicht</translation>
    </message>
</context>
<context>
    <name>MyAccount</name>
    <message>
        <source>%1 Your account will allow you to: %2 Sync your annotations and bookmarks with other applications of the %5&apos;s platform. %3 Access your eBook online or download them locally%4</source>
        <translation>%1 Mit Ihrem Konto können Sie: %2 Ihre Anmerkungen und Lesezeichen mit anderen Anwendungen der %5-Plattform synchronisieren. %3 Online auf Ihre eBooks zugreifen oder sie lokal herunterladen.%4</translation>
    </message>
    <message>
        <source>%1What can I do with my %2 account?%3Synchronize my annotations with the cloud in order to retreive it on any devices of the platform.%4Access and download my eBooks on various devices of the platform.%5</source>
        <translation>%1Was kann ich mit meinem %2-Konto tun?%3Meine Anmerkungen mit der Cloud synchronisieren, um sie auf jedem Gerät der Plattform wiederzufinden.%4Meine eBooks auf verschiedenen Geräten der Plattform abrufen und herunterladen.%5</translation>
    </message>
    <message>
        <source>Email address: </source>
        <translation>E-Mail-Adresse: </translation>
    </message>
    <message>
        <source>I have an account</source>
        <translation>Ich habe ein Konto</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Ungültiger Benutzername oder ungültiges Passwort</translation>
    </message>
    <message>
        <source>LOG OUT</source>
        <translation>ABMELDEN</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>Fehler bei der Internetverbindung. Prüfen Sie die Verbindung</translation>
    </message>
    <message>
        <source>Password forgotten? Click %1here</source>
        <translation>Passwort vergessen? Klicken Sie %1hier</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>Please connect to the internet to complete this request</source>
        <translation>Bitte stellen Sie eine Internetverbindung her, um diese Anfrage abzuschließen</translation>
    </message>
    <message>
        <source>SIGN IN!</source>
        <translation>ANMELDEN!</translation>
    </message>
    <message>
        <source>SIGN UP!</source>
        <translation>REGISTRIEREN!</translation>
    </message>
    <message>
        <source>User login</source>
        <translation>Anmeldung</translation>
    </message>
    <message>
        <source>Welcome!</source>
        <translation>Willkommen!</translation>
    </message>
    <message>
        <source>You are logged in as </source>
        <translation>Sie sind angemeldet als </translation>
    </message>
</context>
<context>
    <name>MyAnnotations</name>
    <message>
        <source>All Annotations</source>
        <translation>Alle Anmerkungen</translation>
    </message>
    <message>
        <source>Blue Category</source>
        <translation>Kategorie Blau</translation>
    </message>
    <message>
        <source>Green Category</source>
        <translation>Kategorie Grün</translation>
    </message>
    <message>
        <source>Only Highlights</source>
        <translation>Nur Markierungen</translation>
    </message>
    <message>
        <source>Only Notes</source>
        <translation>Nur Notizen</translation>
    </message>
    <message>
        <source>Only Private Notes</source>
        <translation>Nur private Notizen</translation>
    </message>
    <message>
        <source>Only Public Notes</source>
        <translation>Nur öffentliche Notizen</translation>
    </message>
    <message>
        <source>Red Category</source>
        <translation>Kategorie Rot</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Violet Category</source>
        <translation>Kategorie Violett</translation>
    </message>
    <message>
        <source>Yellow Category</source>
        <translation>Kategorie Gelb</translation>
    </message>
</context>
<context>
    <name>NewVersionChecker</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Download &amp; Install</source>
        <translation>Herunterladen und installieren</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>Herunterladen und installieren</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>Eine neue Version ist verfügbar</translation>
    </message>
    <message>
        <source>The update could not be installed.</source>
        <translation>Das Update konnte nicht installiert werden.</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>
Application is still running in the background.

Try again later.
</source>
        <translation>
Die Anwendung läuft noch im Hintergrund.

Bitte versuchen Sie es später erneut.
</translation>
    </message>
    <message>
        <source>Tarvello Reader</source>
        <translation>Tarvello Reader</translation>
    </message>
</context>
<context>
    <name>SynchroniseBooks</name>
    <message>
        <source>In order to download your eBooks and to synchronize your annotations, please press the Synchronize button.</source>
        <translation>Um Ihre eBooks herunterzuladen und Ihre Anmerkungen zu synchronisieren, drücken Sie bitte die Schaltfläche Synchronisieren.</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Ungültiger Benutzername oder ungültiges Passwort</translation>
    </message>
    <message>
        <source>Network error</source>
        <translation>Problem mit Ihrer Internetverbindung</translation>
    </message>
    <message>
        <source>Status of Current Book Update</source>
        <translation>Status der Aktualisierung des aktuellen eBooks</translation>
    </message>
    <message>
        <source>Status of Total Book Update</source>
        <translation>Status aller eBook-Aktualisierungen</translation>
    </message>
    <message>
        <source>Stop Synchronisation</source>
        <translation>Synchronisierung beenden</translation>
    </message>
    <message>
        <source>Stop Synchronise</source>
        <translation>Synchronisierung beenden</translation>
    </message>
    <message>
        <source>Synchronisation in progress...</source>
        <translation>Synchronisierung läuft ...</translation>
    </message>
    <message>
        <source>Synchronise</source>
        <translation>Synchronisieren</translation>
    </message>
    <message>
        <source>Synchronization is not activated. Please connect to the Internet</source>
        <translation>Die Synchronisierung ist nicht aktiviert. Bitte stellen Sie eine Internetverbindung her</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>User login</source>
        <translation>Anmeldung</translation>
    </message>
</context>
<context>
    <name>uiBox</name>
    <message>
        <source>Create an account</source>
        <translation>Mein Konto erstellen</translation>
    </message>
</context>
</TS>
