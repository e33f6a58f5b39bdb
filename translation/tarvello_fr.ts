<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>AddHighlightDialog</name>
    <message>
        <source>Convert to note</source>
        <translation>Convertir en note</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Edit Highlight</source>
        <translation>Modifier le surlignage</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>AddNotesDialog</name>
    <message>
        <source>Add Note</source>
        <translation>Ajouter une note</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Make Private</source>
        <translation>Rendre privée</translation>
    </message>
    <message>
        <source>Make Public</source>
        <translation>Rendre publique</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>BooksListing</name>
    <message>
        <source>Delete Book</source>
        <translation>Supprimer l&apos;eBook</translation>
    </message>
    <message>
        <source>Do you want to delete selected eBook?</source>
        <translation>Voulez-vous supprimer l&apos;eBook sélectionné ?</translation>
    </message>
</context>
<context>
    <name>CustomWebView</name>
    <message>
        <source>Add Highlight</source>
        <translation>Ajouter un surlignage</translation>
    </message>
    <message>
        <source>Add Note</source>
        <translation>Ajouter une note</translation>
    </message>
    <message>
        <source>Annotation not stored</source>
        <translation>Annotation non enregistrée</translation>
    </message>
    <message>
        <source>Developer Tools</source>
        <translation>Outils de développement</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>Modifier la note</translation>
    </message>
    <message>
        <source>Nothing annotated</source>
        <translation>Aucune annotation</translation>
    </message>
    <message>
        <source>Page not shown</source>
        <translation>Page non affichée</translation>
    </message>
    <message>
        <source>Remove Highlight</source>
        <translation>Supprimer le surlignage</translation>
    </message>
    <message>
        <source>Remove Note</source>
        <translation>Supprimer la note</translation>
    </message>
    <message>
        <source>The book's data file could not be written, so the annotation was left as it was.</source>
        <translation>Le fichier de données du livre n'a pas pu être écrit : l'annotation est restée telle quelle.</translation>
    </message>
    <message>
        <source>The selected text lies outside every part of this page that a highlight or note can be attached to, so nothing was made.</source>
        <translation>Le texte sélectionné se trouve en dehors de toutes les parties de cette page auxquelles un surlignage ou une note peut être rattaché, donc rien n'a été créé.</translation>
    </message>
    <message>
        <source>This page of the book could not be loaded.</source>
        <translation>Cette page du livre n’a pas pu être chargée.</translation>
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
        <translation>Sélectionner un fichier EPUB</translation>
    </message>
</context>
<context>
    <name>FileManagement</name>
    <message>
        <source>Can&apos;t open nad read book data for: %1</source>
        <translation>Impossible d&apos;ouvrir et de lire les données de l&apos;eBook : %1</translation>
    </message>
    <message>
        <source>File Management Error</source>
        <translation>Erreur de gestion des fichiers</translation>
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
        <translation>Description de l&apos;eBook</translation>
    </message>
    <message>
        <source>Book Title</source>
        <translation>Titre de l&apos;eBook</translation>
    </message>
    <message>
        <source>Publisher</source>
        <translation>Éditeur</translation>
    </message>
</context>
<context>
    <name>LoadingDialog</name>
    <message>
        <source>Loading...</source>
        <translation>Un peu de patience! L&apos;eBook est en train de charger ...</translation>
    </message>
    <message>
        <source>Pleas wait. Preparing eBook.</source>
        <translation>Veuillez patienter.  L&apos;eBook va s&apos;ouvrir.</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>Import</source>
        <translation>Importer un EPUB</translation>
    </message>
    <message>
        <source>Log in</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>My %1 Stuff</source>
        <translation>Mon app %1</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>Mon compte</translation>
    </message>
    <message>
        <source>My Annotations</source>
        <translation>Mes annotations</translation>
    </message>
    <message>
        <source>My Desktop Reader</source>
        <translation>Mon lecteur de bureau</translation>
    </message>
    <message>
        <source>My eBook</source>
        <translation>Mes eBooks</translation>
    </message>
    <message>
        <source>Please log in to use this option</source>
        <translation>Veuillez vous connecter pour utiliser cette option</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Synchroniser</translation>
    </message>
</context>
<context>
    <name>MainScreen</name>
    <message>
        <source>%1 is not an EPUB book and was not imported.</source>
        <translation>%1 n&apos;est pas un livre EPUB et n&apos;a pas été importé.</translation>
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
        <translation>Importer un EPUB</translation>
    </message>
    <message>
        <source>Italian</source>
        <translation>Italian</translation>
    </message>
    <message>
        <source>My Account</source>
        <translation>Mon compte</translation>
    </message>
    <message>
        <source>My Annotations</source>
        <translation>Mes annotations</translation>
    </message>
    <message>
        <source>My eBooks</source>
        <translation>Mes eBooks</translation>
    </message>
    <message>
        <source>Select ePub file</source>
        <translation>Sélectionner un fichier EPUB</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Synchroniser</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Add Note</source>
        <translation>Ajouter une note</translation>
    </message>
    <message>
        <source>Book not opened</source>
        <translation>Livre non ouvert</translation>
    </message>
    <message>
        <source>Chapters</source>
        <translation>Chapitres</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Surligner</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Médias</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Non</translation>
    </message>
    <message>
        <source>No results</source>
        <translation>Aucun résultat</translation>
    </message>
    <message>
        <source>Not all results are shown</source>
        <translation>Tous les résultats ne sont pas affichés</translation>
    </message>
    <message>
        <source>Notes and Highlights</source>
        <translation>Notes et surlignages</translation>
    </message>
    <message>
        <source>Open the book again?</source>
        <translation>Rouvrir le livre ?</translation>
    </message>
    <message>
        <source>Page Zoom</source>
        <translation>Zoom de la page</translation>
    </message>
    <message>
        <source>Reader started again</source>
        <translation>Lecteur redémarré</translation>
    </message>
    <message>
        <source>Search in book</source>
        <translation>Rechercher dans l&apos;eBook</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>Trier</translation>
    </message>
    <message>
        <source>Switch to Pagination Mode</source>
        <translation>Activer le mode Page‏</translation>
    </message>
    <message>
        <source>Switch to Scroll Mode</source>
        <translation>Activer le mode Scroll‏</translation>
    </message>
    <message>
        <source>The book could not be prepared for reading.</source>
        <translation>Le livre n’a pas pu être préparé pour la lecture.</translation>
    </message>
    <message>
        <source>The last time &quot;%1&quot; was open, its page stopped the reader, which started again.

Open it again?</source>
        <translation>La dernière fois que « %1 » était ouvert, sa page a arrêté le lecteur, qui a redémarré.

Le rouvrir ?</translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; kept the reader from answering, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>La page de « %1 » empêchait le lecteur de répondre, le lecteur a donc redémarré.

Vous serez consulté avant que ce livre ne soit rouvert.</translation>
    </message>
    <message>
        <source>The page of &quot;%1&quot; took more memory than the reader allows, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>La page de « %1 » occupait plus de mémoire que le lecteur ne le permet, le lecteur a donc redémarré.

Vous serez consulté avant que ce livre ne soit rouvert.</translation>
    </message>
    <message>
        <source>Preparing &quot;%1&quot; took more work than the reader allows, so the reader started again.

You will be asked before this book is opened again.</source>
        <translation>La préparation de « %1 » demandait plus de travail que le lecteur ne le permet, le lecteur a donc redémarré.

Vous serez consulté avant que ce livre ne soit rouvert.</translation>
    </message>
    <message>
        <source>The last time &quot;%1&quot; was opened, preparing it stopped the reader, which started again.

Open it again?</source>
        <translation>La dernière fois que « %1 » a été ouvert, sa préparation a arrêté le lecteur, qui a redémarré.

Le rouvrir ?</translation>
    </message>
    <message>
        <source>The book&apos;s file %1 is no longer there: it was moved or deleted. The book stays in the library until you delete it.</source>
        <translation>Le fichier du livre %1 n’est plus là : il a été déplacé ou supprimé. Le livre reste dans la bibliothèque jusqu’à ce que vous le supprimiez.</translation>
    </message>
    <message>
        <source>There’s no media content in this eBook</source>
        <translation>Désolé ! Nous ne pouvons pas afficher de contenu multimédia dans cette vue</translation>
    </message>
    <message>
        <source>This book cannot be searched</source>
        <translation>Impossible de rechercher dans ce livre</translation>
    </message>
    <message>
        <source>view</source>
        <translation>Affichage</translation>
    </message>
</context>
<context>
    <name>MyAccount</name>
    <message>
        <source>%1 Your account will allow you to: %2 Sync your annotations and bookmarks with other applications of the %5&apos;s platform. %3 Access your eBook online or download them locally%4</source>
        <translation>%1 Votre compte vous permet de : %2 Synchroniser vos annotations et vos signets avec les autres applications de la plateforme %5. %3 Accéder à vos eBooks en ligne ou les télécharger localement.%4</translation>
    </message>
    <message>
        <source>%1What can I do with my %2 account?%3Synchronize my annotations with the cloud in order to retreive it on any devices of the platform.%4Access and download my eBooks on various devices of the platform.%5</source>
        <translation>%1Que puis-je faire avec mon compte %2 ?%3Synchroniser mes annotations avec le cloud pour les retrouver sur tous les appareils de la plateforme.%4Accéder à mes eBooks et les télécharger sur différents appareils de la plateforme.%5</translation>
    </message>
    <message>
        <source>Email address: </source>
        <translation>Adresse e-mail : </translation>
    </message>
    <message>
        <source>I have an account</source>
        <translation>J&apos;ai un compte</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Nom d&apos;utilisateur ou mot de passe incorrect</translation>
    </message>
    <message>
        <source>LOG OUT</source>
        <translation>SE DÉCONNECTER</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>Erreur de connexion Internet. Vérifiez la connexion</translation>
    </message>
    <message>
        <source>Password forgotten? Click %1here</source>
        <translation>Mot de passe oublié ? Cliquez %1ici</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Please connect to the internet to complete this request</source>
        <translation>Veuillez vous connecter à Internet pour terminer cette demande</translation>
    </message>
    <message>
        <source>SIGN IN!</source>
        <translation>SE CONNECTER !</translation>
    </message>
    <message>
        <source>SIGN UP!</source>
        <translation>S&apos;INSCRIRE !</translation>
    </message>
    <message>
        <source>User login</source>
        <translation>Connexion</translation>
    </message>
    <message>
        <source>Welcome!</source>
        <translation>Bienvenue !</translation>
    </message>
    <message>
        <source>You are logged in as </source>
        <translation>Vous êtes connecté en tant que </translation>
    </message>
</context>
<context>
    <name>MyAnnotations</name>
    <message>
        <source>All Annotations</source>
        <translation>Toutes les annotations</translation>
    </message>
    <message>
        <source>Blue Category</source>
        <translation>Catégorie bleue</translation>
    </message>
    <message>
        <source>Green Category</source>
        <translation>Catégorie verte</translation>
    </message>
    <message>
        <source>Only Highlights</source>
        <translation>Surlignages uniquement</translation>
    </message>
    <message>
        <source>Only Notes</source>
        <translation>Notes uniquement</translation>
    </message>
    <message>
        <source>Only Private Notes</source>
        <translation>Notes privées uniquement</translation>
    </message>
    <message>
        <source>Only Public Notes</source>
        <translation>Notes publiques uniquement</translation>
    </message>
    <message>
        <source>Red Category</source>
        <translation>Catégorie rouge</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Affichage</translation>
    </message>
    <message>
        <source>Violet Category</source>
        <translation>Catégorie violette</translation>
    </message>
    <message>
        <source>Yellow Category</source>
        <translation>Catégorie jaune</translation>
    </message>
</context>
<context>
    <name>NewVersionChecker</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Download &amp; Install</source>
        <translation>Télécharger et installer</translation>
    </message>
    <message>
        <source>Download and Install</source>
        <translation>Télécharger et installer</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>Une nouvelle version est disponible</translation>
    </message>
    <message>
        <source>The update could not be installed.</source>
        <translation>La mise à jour n&apos;a pas pu être installée.</translation>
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
L&apos;application est toujours en cours d&apos;exécution en arrière-plan.

Réessayez plus tard.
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
        <translation>Pour télécharger vos eBooks et synchroniser vos annotations, veuillez appuyer sur le bouton Synchroniser.</translation>
    </message>
    <message>
        <source>Invalid username or password</source>
        <translation>Nom d&apos;utilisateur ou mot de passe incorrect</translation>
    </message>
    <message>
        <source>Network error</source>
        <translation>Problème de connexion Internet</translation>
    </message>
    <message>
        <source>Status of Current Book Update</source>
        <translation>État de la mise à jour de l&apos;eBook en cours</translation>
    </message>
    <message>
        <source>Status of Total Book Update</source>
        <translation>État de toutes les mises à jour des eBooks</translation>
    </message>
    <message>
        <source>Stop Synchronisation</source>
        <translation>Arrêter la synchronisation</translation>
    </message>
    <message>
        <source>Stop Synchronise</source>
        <translation>Arrêter la synchronisation</translation>
    </message>
    <message>
        <source>Synchronisation in progress...</source>
        <translation>Synchronisation en cours ...</translation>
    </message>
    <message>
        <source>Synchronise</source>
        <translation>Synchroniser</translation>
    </message>
    <message>
        <source>Synchronization is not activated. Please connect to the Internet</source>
        <translation>La synchronisation n&apos;est pas activée. Veuillez vous connecter à Internet</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>User login</source>
        <translation>Connexion</translation>
    </message>
</context>
<context>
    <name>uiBox</name>
    <message>
        <source>Create an account</source>
        <translation>Créer mon compte</translation>
    </message>
</context>
</TS>
