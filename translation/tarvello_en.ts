<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB" sourcelanguage="en_US">
<context>
    <name>AddHighlightDialog</name>
    <message>
        <source>Convert to note</source>
        <translation>Convert to note</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Edit Highlight</source>
        <translation>Edit Highlight</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>AddNotesDialog</name>
    <message>
        <source>Add Note</source>
        <translation>Add Note</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Make Private</source>
        <translation>Make Private</translation>
    </message>
    <message>
        <source>Make Public</source>
        <translation>Make Public</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>BooksListing</name>
    <message>
        <source>Delete Book</source>
        <translation>Delete the eBook</translation>
    </message>
    <message>
        <source>Do you want to delete selected eBook?</source>
        <translation>Do you want to delete the selected eBook?</translation>
    </message>
</context>
<context>
    <name>CustomWebView</name>
    <message>
        <source>Add Highlight</source>
        <translation>Add Highlight</translation>
    </message>
    <message>
        <source>Add Note</source>
        <translation>Add Note</translation>
    </message>
    <message>
        <source>Annotation not stored</source>
        <translation>Annotation not stored</translation>
    </message>
    <message>
        <source>Developer Tools</source>
        <translation>Developer Tools</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>Edit Note</translation>
    </message>
    <message>
        <source>Nothing annotated</source>
        <translation>Nothing annotated</translation>
    </message>
    <message>
        <source>Page not shown</source>
        <translation>Page not shown</translation>
    </message>
    <message>
        <source>Remove Highlight</source>
        <translation>Remove Highlight</translation>
    </message>
    <message>
        <source>Remove Note</source>
        <translation>Remove Note</translation>
    </message>
    <message>
        <source>The book's data file could not be written, so the annotation was left as it was.</source>
        <translation>The book's data file could not be written, so the annotation was left as it was.</translation>
    </message>
    <message>
        <source>The selected text lies outside every part of this page that a highlight or note can be attached to, so nothing was made.</source>
        <translation>The selected text lies outside every part of this page that a highlight or note can be attached to, so nothing was made.</translation>
    </message>
    <message>
        <source>This page of the book could not be loaded.</source>
        <translation>This page of the book could not be loaded.</translation>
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
        <translation>Select an EPUB file</translation>
    </message>
</context>
<context>
    <name>FileManagement</name>
    <message>
        <source>Can&apos;t open nad read book data for: %1</source>
        <translation>Can&apos;t open and read eBook data for: %1</translation>
    </message>
    <message>
        <source>File Management Error</source>
        <translation>File Management Error</translation>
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
        <translation>Book Description</translation>
    </message>
    <message>
        <source>Book Title</source>
        <translation>eBook Title</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Publisher</translation>
    </message>
</context>
<context>
    <name>LoadingDialog</name>
    <message>
        <source>Loading...</source>
        <translation>The eBook is loading ...</translation>
    </message>
    <message>
        <source>Pleas wait. Preparing eBook.</source>
        <translation>Please wait. The eBook is loading.</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>Import</source>
        <translation>Import an EPUB</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>My %1 Stuff</source>
        <translation>My %1 App</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>My Account</translation>
    </message>
    <message>
        <source>My Annotations</source>
        <translation>My Annotations</translation>
    </message>
    <message>
        <source>My Desktop Reader</source>
        <translation>My Desktop Reader</translation>
    </message>
    <message>
        <source>My eBook</source>
        <translation>My eBook</translation>
    </message>
    <message>
        <source>Please log in to use this option</source>
        <translation>Please, log in to use this option</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Sync</translation>
    </message>
</context>
<context>
    <name>MainScreen</name>
    <message>
        <source>%1 is not an EPUB book and was not imported.</source>
        <translation>%1 is not an EPUB book and was not imported.</translation>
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
        <translation>Import an EPUB</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>My Account</translation>
    </message>
    <message>
        <source>My Annotations</source>
        <translation>My Annotations</translation>
    </message>
    <message>
        <source>My eBooks</source>
        <translation>My eBooks</translation>
    </message>
    <message>
        <source>Select ePub file</source>
        <translation>Select an EPUB file</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Sync</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Add Note</source>
        <translation>Add Note</translation>
    </message>
    <message>
        <source>Book not opened</source>
        <translation>Book not opened</translation>
    </message>
    <message>
        <source>Chapters</source>
        <translation>Chapters</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Highlight</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Media</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>No results</source>
        <translation>No results</translation>
    </message>
    <message>
        <source>Not all results are shown</source>
        <translation>Not all results are shown</translation>
    </message>
    <message>
        <source>Notes and Highlights</source>
        <translation>Notes and Highlights</translation>
    </message>
    <message>
        <source>Open the book again?</source>
        <translation>Open the book again?</translation>
    </message>
    <message>
        <source>Page Zoom</source>
        <translation>Page Zoom</translation>
    </message>
    <message>
        <source>Reader started again</source>
        <translation>Reader started again</translation>
    </message>
    <message>
        <source>Search in book</source>
        <translation>Search in eBook</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>Sort</translation>
    </message>
    <message>
        <source>Switch to Pagination Mode</source>
        <translation>Switch to Pagination Mode</translation>
    </message>
    <message>
        <source>Switch to Scroll Mode</source>
        <translation>Switch to Scroll Mode</translation>
    </message>
    <message>
        <source>The book could not be prepared for reading.</source>
        <translation>The book could not be prepared for reading.</translation>
    </message>
    <message>
        <source>The last time &quot;%1&quot; was open, its page stopped the reader, which started again.

Open it again?</source>
        <translation>The last time &quot;%1&quot; was open, its page stopped the reader, which started again.

Open it again?</translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; kept the reader from answering, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>The page of &quot;%1&quot; kept the reader from answering, so the reader started again.

You will be asked before this book is opened again.</translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; took more memory than the reader allows, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>The page of &quot;%1&quot; took more memory than the reader allows, so the reader started again.

You will be asked before this book is opened again.</translation>
    </message>
    <message>
        <source>Preparing &quot;%1&quot; took more work than the reader allows, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>Preparing &quot;%1&quot; took more work than the reader allows, so the reader started again.

You will be asked before this book is opened again.</translation>
    </message>
    <message>
        <source>The last time &quot;%1&quot; was opened, preparing it stopped the reader, which started again.

Open it again?</source>
        <translation>The last time &quot;%1&quot; was opened, preparing it stopped the reader, which started again.

Open it again?</translation>
    </message>
    <message>
        <source>The book&apos;s file %1 is no longer there: it was moved or deleted. The book stays in the library until you delete it.</source>
        <translation>The book&apos;s file %1 is no longer there: it was moved or deleted. The book stays in the library until you delete it.</translation>
    </message>
    <message>
        <source>There’s no media content in this eBook</source>
        <translation>Sorry! We cannot display multimedia content in this view</translation>
    </message>
    <message>
        <source>This book cannot be searched</source>
        <translation>This book cannot be searched</translation>
    </message>
    <message>
        <source>view</source>
        <translation>View</translation>
    </message>
</context>
<context>
    <name>MyAccount</name>
    <message>
        <source>%1 Your account will allow you to: %2 Sync your annotations and bookmarks with other applications of the %5&apos;s platform. %3 Access your eBook online or download them locally%4</source>
        <translation>%1 Your account will allow you to: %2 Sync your annotations and bookmarks with other applications of the %5&apos;s platform. %3 Access your eBook online or download them locally.%4</translation>
    </message>
    <message>
        <source>%1What can I do with my %2 account?%3Synchronize my annotations with the cloud in order to retreive it on any devices of the platform.%4Access and download my eBooks on various devices of the platform.%5</source>
        <translation>%1What can I do with my %2 account?%3Synchronize my annotations with the cloud in order to retreive it on any devices of the platform.%4Access and download my eBooks on various devices of the platform.%5</translation>
    </message>
    <message>
        <source>Email address: </source>
        <translation>Email address: </translation>
    </message>
    <message>
        <source>I have an account</source>
        <translation>I have an account</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Invalid username or password</translation>
    </message>
    <message>
        <source>LOG OUT</source>
        <translation>LOG OUT</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>Internet connection error. Check the connection</translation>
    </message>
    <message>
        <source>Password forgotten? Click %1here</source>
        <translation>Password forgotten? Click %1 here</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Please connect to the internet to complete this request</source>
        <translation>Please connect to the internet to complete this request</translation>
    </message>
    <message>
        <source>SIGN IN!</source>
        <translation>SIGN IN!</translation>
    </message>
    <message>
        <source>SIGN UP!</source>
        <translation>SIGN UP!</translation>
    </message>
    <message>
        <source>User login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Welcome!</source>
        <translation>Welcome!</translation>
    </message>
    <message>
        <source>You are logged in as </source>
        <translation>You are logged in as </translation>
    </message>
</context>
<context>
    <name>MyAnnotations</name>
    <message>
        <source>All Annotations</source>
        <translation>All Annotations</translation>
    </message>
    <message>
        <source>Blue Category</source>
        <translation>Blue Category</translation>
    </message>
    <message>
        <source>Green Category</source>
        <translation>Green Category</translation>
    </message>
    <message>
        <source>Only Highlights</source>
        <translation>Only Highlights</translation>
    </message>
    <message>
        <source>Only Notes</source>
        <translation>Only Notes</translation>
    </message>
    <message>
        <source>Only Private Notes</source>
        <translation>Only Private Notes</translation>
    </message>
    <message>
        <source>Only Public Notes</source>
        <translation>Only Public Notes</translation>
    </message>
    <message>
        <source>Red Category</source>
        <translation>Red Category</translation>
    </message>
    <message>
        <source>View</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Violet Category</source>
        <translation>Violet Category</translation>
    </message>
    <message>
        <source>Yellow Category</source>
        <translation>Yellow Category</translation>
    </message>
</context>
<context>
    <name>NewVersionChecker</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Download &amp; Install</source>
        <translation>Download and Install</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>Download and Install</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>A New Version Is Available</translation>
    </message>
    <message>
        <source>The update could not be installed.</source>
        <translation>The update could not be installed.</translation>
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
Application is still running in the background.

Try again later.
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
        <translation>In order to download your eBooks and to synchronize your annotations, please press the Synchronize button.</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Invalid username or password</translation>
    </message>
    <message>
        <source>Network error</source>
        <translation>Problem with your internet connection</translation>
    </message>
    <message>
        <source>Status of Current Book Update</source>
        <translation>Status of Current eBook Update</translation>
    </message>
    <message>
        <source>Status of Total Book Update</source>
        <translation>Status of all eBook Updates</translation>
    </message>
    <message>
        <source>Stop Synchronisation</source>
        <translation>Stop the synchronization</translation>
    </message>
    <message>
        <source>Stop Synchronise</source>
        <translation>Stop the synchronisation</translation>
    </message>
    <message>
        <source>Synchronisation in progress...</source>
        <translation>Synchronisation in progress ...</translation>
    </message>
    <message>
        <source>Synchronise</source>
        <translation>Synchronize</translation>
    </message>
    <message>
        <source>Synchronization is not activated. Please connect to the Internet</source>
        <translation>Please connect to the internet to complete this request</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>User login</source>
        <translation>Login</translation>
    </message>
</context>
<context>
    <name>uiBox</name>
    <message>
        <source>Create an account</source>
        <translation>Create my account</translation>
    </message>
</context>
</TS>
