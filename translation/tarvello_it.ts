<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT" sourcelanguage="en_US">
<context>
    <name>AddHighlightDialog</name>
    <message>
        <source>Convert to note</source>
        <translation>Converti in nota</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Elimina</translation>
    </message>
    <message>
        <source>Edit Highlight</source>
        <translation>Modifica evidenziazione</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salva</translation>
    </message>
</context>
<context>
    <name>AddNotesDialog</name>
    <message>
        <source>Add Note</source>
        <translation>Aggiungi nota</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Elimina</translation>
    </message>
    <message>
        <source>Make Private</source>
        <translation>Rendi privata</translation>
    </message>
    <message>
        <source>Make Public</source>
        <translation>Rendi pubblica</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salva</translation>
    </message>
</context>
<context>
    <name>BooksListing</name>
    <message>
        <source>Delete Book</source>
        <translation>Elimina l&apos;eBook</translation>
    </message>
    <message>
        <source>Do you want to delete selected eBook?</source>
        <translation>Vuoi eliminare l&apos;eBook selezionato?</translation>
    </message>
</context>
<context>
    <name>CustomWebView</name>
    <message>
        <source>Add Highlight</source>
        <translation>Aggiungi evidenziazione</translation>
    </message>
    <message>
        <source>Add Note</source>
        <translation>Aggiungi nota</translation>
    </message>
    <message>
        <source>Annotation not stored</source>
        <translation>Annotazione non salvata</translation>
    </message>
    <message>
        <source>Developer Tools</source>
        <translation>Strumenti per sviluppatori</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>Modifica nota</translation>
    </message>
    <message>
        <source>Nothing annotated</source>
        <translation>Nessuna annotazione</translation>
    </message>
    <message>
        <source>Page not shown</source>
        <translation>Pagina non mostrata</translation>
    </message>
    <message>
        <source>Remove Highlight</source>
        <translation>Rimuovi evidenziazione</translation>
    </message>
    <message>
        <source>Remove Note</source>
        <translation>Rimuovi nota</translation>
    </message>
    <message>
        <source>The book's data file could not be written, so the annotation was left as it was.</source>
        <translation>Non è stato possibile scrivere il file dei dati del libro, quindi l'annotazione è rimasta com'era.</translation>
    </message>
    <message>
        <source>The selected text lies outside every part of this page that a highlight or note can be attached to, so nothing was made.</source>
        <translation>Il testo selezionato si trova fuori da tutte le parti di questa pagina a cui si può collegare un'evidenziazione o una nota, quindi non è stato creato nulla.</translation>
    </message>
    <message>
        <source>This page of the book could not be loaded.</source>
        <translation>Non è stato possibile caricare questa pagina del libro.</translation>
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
        <translation>Seleziona EPUB</translation>
    </message>
</context>
<context>
    <name>FileManagement</name>
    <message>
        <source>Can&apos;t open nad read book data for: %1</source>
        <translation>Impossibile aprire e leggere i dati dell&apos;eBook: %1</translation>
    </message>
    <message>
        <source>File Management Error</source>
        <translation>Errore nella gestione dei file</translation>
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
        <translation>Descrizione dell&apos;eBook</translation>
    </message>
    <message>
        <source>Book Title</source>
        <translation>Titolo dell&apos;eBook</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Editore</translation>
    </message>
</context>
<context>
    <name>LoadingDialog</name>
    <message>
        <source>Loading...</source>
        <translation>Caricamento in corso ...</translation>
    </message>
    <message>
        <source>Pleas wait. Preparing eBook.</source>
        <translation>Attendere. L&apos;eBook sta caricando.</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>Import</source>
        <translation>Importa un EPUB</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Accedi</translation>
    </message>
    <message>
        <source>My %1 Stuff</source>
        <translation>La mia app %1</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>Il mio account</translation>
    </message>
    <message>
        <source>My Annotations</source>
        <translation>Le mie annotazioni</translation>
    </message>
    <message>
        <source>My Desktop Reader</source>
        <translation>Il mio lettore desktop</translation>
    </message>
    <message>
        <source>My eBook</source>
        <translation>I miei eBook</translation>
    </message>
    <message>
        <source>Please log in to use this option</source>
        <translation>Accedi per utilizzare questa opzione</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Sincronizza</translation>
    </message>
</context>
<context>
    <name>MainScreen</name>
    <message>
        <source>%1 is not an EPUB book and was not imported.</source>
        <translation>%1 non è un libro EPUB e non è stato importato.</translation>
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
        <translation>Importa un EPUB</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>Il mio account</translation>
    </message>
    <message>
        <source>My Annotations</source>
        <translation>Le mie annotazioni</translation>
    </message>
    <message>
        <source>My eBooks</source>
        <translation>I miei eBook</translation>
    </message>
    <message>
        <source>Select ePub file</source>
        <translation>Seleziona EPUB</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Sincronizza</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Add Note</source>
        <translation>Aggiungi nota</translation>
    </message>
    <message>
        <source>Book not opened</source>
        <translation>Libro non aperto</translation>
    </message>
    <message>
        <source>Chapters</source>
        <translation>Capitoli</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Elimina</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Evidenzia</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Multimedia</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>No results</source>
        <translation>Nessun risultato</translation>
    </message>
    <message>
        <source>Not all results are shown</source>
        <translation>Non tutti i risultati sono mostrati</translation>
    </message>
    <message>
        <source>Notes and Highlights</source>
        <translation>Note ed evidenziazioni</translation>
    </message>
    <message>
        <source>Open the book again?</source>
        <translation>Riaprire il libro?</translation>
    </message>
    <message>
        <source>Page Zoom</source>
        <translation>Zoom pagina</translation>
    </message>
    <message>
        <source>Reader started again</source>
        <translation>Lettore riavviato</translation>
    </message>
    <message>
        <source>Search in book</source>
        <translation>Cerca nell&apos;eBook</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>Ordina</translation>
    </message>
    <message>
        <source>Switch to Pagination Mode</source>
        <translation>Attiva modalità pagina‏</translation>
    </message>
    <message>
        <source>Switch to Scroll Mode</source>
        <translation>Attiva modalità testo/reflow‏</translation>
    </message>
    <message>
        <source>The book could not be prepared for reading.</source>
        <translation>Non è stato possibile preparare il libro per la lettura.</translation>
    </message>
    <message>
        <source>The last time &quot;%1&quot; was open, its page stopped the reader, which started again.

Open it again?</source>
        <translation>L&apos;ultima volta che «%1» era aperto, la sua pagina ha bloccato il lettore, che si è riavviato.

Riaprirlo?</translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; kept the reader from answering, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>La pagina di «%1» impediva al lettore di rispondere, quindi il lettore si è riavviato.

Verrà chiesto prima di riaprire questo libro.</translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; took more memory than the reader allows, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>La pagina di «%1» occupava più memoria di quanto il lettore consenta, quindi il lettore si è riavviato.

Verrà chiesto prima di riaprire questo libro.</translation>
    </message>
    <message>
        <source>Preparing &quot;%1&quot; took more work than the reader allows, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>La preparazione di «%1» richiedeva più lavoro di quanto il lettore consenta, quindi il lettore si è riavviato.

Verrà chiesto prima di riaprire questo libro.</translation>
    </message>
    <message>
        <source>The last time &quot;%1&quot; was opened, preparing it stopped the reader, which started again.

Open it again?</source>
        <translation>L&apos;ultima volta che «%1» è stato aperto, la sua preparazione ha bloccato il lettore, che si è riavviato.

Riaprirlo?</translation>
    </message>
    <message>
        <source>The book&apos;s file %1 is no longer there: it was moved or deleted. The book stays in the library until you delete it.</source>
        <translation>Il file del libro %1 non c’è più: è stato spostato o eliminato. Il libro resta nella biblioteca finché non lo elimini.</translation>
    </message>
    <message>
        <source>There’s no media content in this eBook</source>
        <translation>Spiacenti! Non è possibile visualizzare contenuti multimediali in questa vista</translation>
    </message>
    <message>
        <source>This book cannot be searched</source>
        <translation>Non è possibile cercare in questo libro</translation>
    </message>
    <message>
        <source>view</source>
        <translation>Vista</translation>
    </message>
</context>
<context>
    <name>MyAccount</name>
    <message>
        <source>%1 Your account will allow you to: %2 Sync your annotations and bookmarks with other applications of the %5&apos;s platform. %3 Access your eBook online or download them locally%4</source>
        <translation>%1 Il tuo account ti permette di: %2 Sincronizzare le tue annotazioni e i tuoi segnalibri con le altre applicazioni della piattaforma %5. %3 Accedere ai tuoi eBook online o scaricarli in locale.%4</translation>
    </message>
    <message>
        <source>%1What can I do with my %2 account?%3Synchronize my annotations with the cloud in order to retreive it on any devices of the platform.%4Access and download my eBooks on various devices of the platform.%5</source>
        <translation>%1Cosa posso fare con il mio account %2?%3Sincronizzare le mie annotazioni con il cloud per ritrovarle su tutti i dispositivi della piattaforma.%4Accedere ai miei eBook e scaricarli su diversi dispositivi della piattaforma.%5</translation>
    </message>
    <message>
        <source>Email address: </source>
        <translation>Indirizzo e-mail: </translation>
    </message>
    <message>
        <source>I have an account</source>
        <translation>Ho un account</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Nome utente o password non validi</translation>
    </message>
    <message>
        <source>LOG OUT</source>
        <translation>ESCI</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>Errore di connessione a Internet. Controlla la connessione</translation>
    </message>
    <message>
        <source>Password forgotten? Click %1here</source>
        <translation>Password dimenticata? Clicca %1qui</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Please connect to the internet to complete this request</source>
        <translation>Connettiti a Internet per completare questa richiesta</translation>
    </message>
    <message>
        <source>SIGN IN!</source>
        <translation>ACCEDI!</translation>
    </message>
    <message>
        <source>SIGN UP!</source>
        <translation>REGISTRATI!</translation>
    </message>
    <message>
        <source>User login</source>
        <translation>Accesso</translation>
    </message>
    <message>
        <source>Welcome!</source>
        <translation>Benvenuto!</translation>
    </message>
    <message>
        <source>You are logged in as </source>
        <translation>Hai effettuato l&apos;accesso come </translation>
    </message>
</context>
<context>
    <name>MyAnnotations</name>
    <message>
        <source>All Annotations</source>
        <translation>Tutte le annotazioni</translation>
    </message>
    <message>
        <source>Blue Category</source>
        <translation>Categoria blu</translation>
    </message>
    <message>
        <source>Green Category</source>
        <translation>Categoria verde</translation>
    </message>
    <message>
        <source>Only Highlights</source>
        <translation>Solo evidenziazioni</translation>
    </message>
    <message>
        <source>Only Notes</source>
        <translation>Solo note</translation>
    </message>
    <message>
        <source>Only Private Notes</source>
        <translation>Solo note private</translation>
    </message>
    <message>
        <source>Only Public Notes</source>
        <translation>Solo note pubbliche</translation>
    </message>
    <message>
        <source>Red Category</source>
        <translation>Categoria rossa</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Vista</translation>
    </message>
    <message>
        <source>Violet Category</source>
        <translation>Categoria viola</translation>
    </message>
    <message>
        <source>Yellow Category</source>
        <translation>Categoria gialla</translation>
    </message>
</context>
<context>
    <name>NewVersionChecker</name>
    <message>
        <source>Close</source>
        <translation>Chiudi</translation>
    </message>
    <message>
        <source>Download &amp; Install</source>
        <translation>Scarica e installa</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>Scarica e installa</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>È disponibile una nuova versione</translation>
    </message>
    <message>
        <source>The update could not be installed.</source>
        <translation>Non è stato possibile installare l&apos;aggiornamento.</translation>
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
L&apos;applicazione è ancora in esecuzione in background.

Riprova più tardi.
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
        <translation>Per scaricare i tuoi eBook e sincronizzare le tue annotazioni, premi il pulsante Sincronizza.</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Nome utente o password non validi</translation>
    </message>
    <message>
        <source>Network error</source>
        <translation>Problema con la connessione a Internet</translation>
    </message>
    <message>
        <source>Status of Current Book Update</source>
        <translation>Stato dell&apos;aggiornamento dell&apos;eBook corrente</translation>
    </message>
    <message>
        <source>Status of Total Book Update</source>
        <translation>Stato di tutti gli aggiornamenti degli eBook</translation>
    </message>
    <message>
        <source>Stop Synchronisation</source>
        <translation>Interrompi la sincronizzazione</translation>
    </message>
    <message>
        <source>Stop Synchronise</source>
        <translation>Interrompi la sincronizzazione</translation>
    </message>
    <message>
        <source>Synchronisation in progress...</source>
        <translation>Sincronizzazione in corso ...</translation>
    </message>
    <message>
        <source>Synchronise</source>
        <translation>Sincronizza</translation>
    </message>
    <message>
        <source>Synchronization is not activated. Please connect to the Internet</source>
        <translation>La sincronizzazione non è attiva. Connettiti a Internet</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Errore sconosciuto</translation>
    </message>
    <message>
        <source>User login</source>
        <translation>Accesso</translation>
    </message>
</context>
<context>
    <name>uiBox</name>
    <message>
        <source>Create an account</source>
        <translation>Crea il mio account</translation>
    </message>
</context>
</TS>
