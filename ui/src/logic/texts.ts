// Every text the screen translates, in the five interface languages.
export const LANGUAGES = [
  { code: "fr", label: "Français" },
  { code: "en", label: "English" },
  { code: "it", label: "Italiano" },
  { code: "de", label: "Deutsch" },
  { code: "es", label: "Español" },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]["code"];

type Row = Record<LanguageCode, string>;

function row(fr: string, en: string, it: string, de: string, es: string): Row {
  return { fr, en, it, de, es };
}

const TABLE = {
  // side bar
  searchPlaceholder: row("Rechercher un jeu...", "Search for a game...", "Cerca un gioco...", "Spiel suchen...", "Buscar un juego..."),
  home: row("Accueil", "Home", "Home", "Startseite", "Inicio"),
  library: row("Bibliothèque", "Library", "Libreria", "Bibliothek", "Biblioteca"),
  loadingGames: row("Chargement des jeux...", "Loading games...", "Caricamento giochi...", "Spiele werden geladen...", "Cargando juegos..."),
  noGameFound: row("Aucun jeu trouvé", "No game found", "Nessun gioco trovato", "Kein Spiel gefunden", "No se encontró ningún juego"),
  gameAvailable: row("Jeu disponible", "Game available", "Gioco disponibile", "Spiel verfügbar", "Juego disponible"),
  language: row("Langue", "Language", "Lingua", "Sprache", "Idioma"),
  // welcome screen
  welcomeTitle: row("Bienvenue sur Corvelle", "Welcome to Corvelle", "Benvenuto su Corvelle", "Willkommen bei Corvelle", "Bienvenido a Corvelle"),
  welcomeSubtitle: row(
    "Choisis un jeu dans la bibliothèque pour afficher ses informations, l’installer, le mettre à jour ou le lancer.",
    "Choose a game from the library to view its information, install it, update it, or launch it.",
    "Scegli un gioco dalla libreria per vedere le informazioni, installarlo, aggiornarlo o avviarlo.",
    "Wähle ein Spiel aus der Bibliothek, um Informationen anzuzeigen, es zu installieren, zu aktualisieren oder zu starten.",
    "Elige un juego de la biblioteca para ver su información, instalarlo, actualizarlo o iniciarlo.",
  ),
  welcomeTip: row(
    "Sélectionne un jeu à gauche pour commencer",
    "Select a game on the left to begin",
    "Seleziona un gioco a sinistra per iniziare",
    "Wähle links ein Spiel aus, um zu beginnen",
    "Selecciona un juego a la izquierda para comenzar",
  ),
  welcomeActions: row("Accès rapides", "Quick access", "Accesso rapido", "Schnellzugriff", "Acceso rápido"),
  shop: row("Boutique", "Shop", "Negozio", "Shop", "Tienda"),
  discord: row("Discord", "Discord", "Discord", "Discord", "Discord"),
  // game page
  defaultGameDescription: row(
    "Installe, mets à jour et lance ton jeu en un clic.",
    "Install, update, and launch your game in one click.",
    "Installa, aggiorna e avvia il tuo gioco con un clic.",
    "Installiere, aktualisiere und starte dein Spiel mit einem Klick.",
    "Instala, actualiza e inicia tu juego con un clic.",
  ),
  information: row("Informations", "Information", "Informazioni", "Informationen", "Información"),
  remoteVersionLabel: row("Dernière version", "Latest version", "Ultima versione", "Neueste Version", "Última versión"),
  localVersionLabel: row("Votre version", "Your version", "La tua versione", "Deine Version", "Tu versión"),
  executable: row("Exécutable", "Executable", "Eseguibile", "Ausführbare Datei", "Ejecutable"),
  patchNotes: row("Patch Notes", "Patch Notes", "Patch Notes", "Patch Notes", "Patch Notes"),
  noPatchNotes: row(
    "Aucune patch note disponible.",
    "No patch notes available.",
    "Nessuna patch note disponibile.",
    "Keine Patch Notes verfügbar.",
    "No hay patch notes disponibles.",
  ),
  // action buttons
  install: row("Installer", "Install", "Installa", "Installieren", "Instalar"),
  installing: row("Installation...", "Installing...", "Installazione...", "Installation...", "Instalando..."),
  update: row("Mettre à jour", "Update", "Aggiorna", "Aktualisieren", "Actualizar"),
  play: row("Jouer", "Play", "Gioca", "Spielen", "Jugar"),
  launching: row("Lancement...", "Launching...", "Avvio...", "Starten...", "Iniciando..."),
  refresh: row("Actualiser", "Refresh", "Aggiorna", "Aktualisieren", "Actualizar"),
  refreshing: row("Actualisation...", "Refreshing...", "Aggiornamento...", "Aktualisierung...", "Actualizando..."),
  delete: row("Supprimer", "Delete", "Elimina", "Löschen", "Eliminar"),
  deleting: row("Suppression...", "Deleting...", "Eliminazione...", "Löschen...", "Eliminando..."),
  resources: row("Ressources", "Resources", "Risorse", "Ressourcen", "Recursos"),
  shopGame: row("Boutique", "Shop", "Negozio", "Shop", "Tienda"),
  // confirmation and alerts
  deleteConfirm: row(
    "Supprimer ce jeu de ce PC ?",
    "Delete this game from this PC?",
    "Eliminare questo gioco da questo PC?",
    "Dieses Spiel von diesem PC löschen?",
    "¿Eliminar este juego de este PC?",
  ),
  installationError: row("Installation impossible", "Installation failed", "Installazione impossibile", "Installation fehlgeschlagen", "Instalación imposible"),
  launchError: row("Lancement impossible", "Launch failed", "Avvio impossibile", "Start fehlgeschlagen", "Inicio imposible"),
  deleteError: row("Suppression impossible", "Delete failed", "Eliminazione impossibile", "Löschen fehlgeschlagen", "Eliminación imposible"),
  resourcesError: row(
    "Ouverture des ressources impossible",
    "Unable to open resources",
    "Impossibile aprire le risorse",
    "Ressourcen konnten nicht geöffnet werden",
    "No se pudieron abrir los recursos",
  ),
  // status line
  loading: row("Chargement...", "Loading...", "Caricamento...", "Laden...", "Cargando..."),
  libraryLoaded: row("Bibliothèque chargée", "Library loaded", "Libreria caricata", "Bibliothek geladen", "Biblioteca cargada"),
  noGamesAvailable: row("Aucun jeu disponible", "No games available", "Nessun gioco disponibile", "Keine Spiele verfügbar", "No hay juegos disponibles"),
  serverError: row(
    "Impossible de charger le serveur",
    "Unable to load server",
    "Impossibile caricare il server",
    "Server konnte nicht geladen werden",
    "No se pudo cargar el servidor",
  ),
  installingGame: row("Installation de", "Installing", "Installazione di", "Installation von", "Instalación de"),
  updatingGame: row("Mise à jour de", "Updating", "Aggiornamento di", "Aktualisierung von", "Actualización de"),
  ready: row("prêt", "ready", "pronto", "bereit", "listo"),
  launchingGame: row("Lancement de", "Launching", "Avvio di", "Start von", "Inicio de"),
  launched: row("lancé", "launched", "avviato", "gestartet", "iniciado"),
  refreshingGame: row("Actualisation de", "Refreshing", "Aggiornamento di", "Aktualisierung von", "Actualización de"),
  refreshed: row("actualisé", "refreshed", "aggiornato", "aktualisiert", "actualizado"),
  deletingGame: row("Suppression de", "Deleting", "Eliminazione di", "Löschen von", "Eliminación de"),
  deleted: row("supprimé", "deleted", "eliminato", "gelöscht", "eliminado"),
  resourcesOpening: row(
    "Ouverture des ressources...",
    "Opening resources...",
    "Apertura risorse...",
    "Ressourcen werden geöffnet...",
    "Abriendo recursos...",
  ),
  resourcesOpened: row("Ressources ouvertes", "Resources opened", "Risorse aperte", "Ressourcen geöffnet", "Recursos abiertos"),
  // launcher's own additions: offline play, unreadable registry, details that did not load
  offlineTitle: row("Hors ligne", "Offline", "Offline", "Offline", "Sin conexión"),
  offlineNotice: row(
    "Le serveur des jeux est injoignable. Tes jeux installés restent jouables ; nouvelle tentative toutes les 30 secondes.",
    "The games server cannot be reached. Your installed games can still be played; trying again every 30 seconds.",
    "Il server dei giochi non è raggiungibile. I tuoi giochi installati restano giocabili; nuovo tentativo ogni 30 secondi.",
    "Der Spieleserver ist nicht erreichbar. Deine installierten Spiele bleiben spielbar; neuer Versuch alle 30 Sekunden.",
    "No se puede acceder al servidor de juegos. Tus juegos instalados siguen siendo jugables; nuevo intento cada 30 segundos.",
  ),
  retry: row("Réessayer", "Retry", "Riprova", "Erneut versuchen", "Reintentar"),
  retrying: row("Nouvelle tentative...", "Retrying...", "Nuovo tentativo...", "Neuer Versuch...", "Reintentando..."),
  installedGames: row("Jeux installés", "Installed games", "Giochi installati", "Installierte Spiele", "Juegos instalados"),
  noInstalledGames: row("Aucun jeu installé", "No game installed", "Nessun gioco installato", "Kein Spiel installiert", "Ningún juego instalado"),
  registryUnreadable: row(
    "Impossible de lire la liste des jeux installés",
    "The list of installed games cannot be read",
    "Impossibile leggere l’elenco dei giochi installati",
    "Die Liste der installierten Spiele kann nicht gelesen werden",
    "No se puede leer la lista de juegos instalados",
  ),
  registryUnreadableHint: row(
    "Tant que ce fichier n’est pas réparé ou supprimé, chaque jeu apparaît comme non installé.",
    "Until this file is repaired or removed, every game shows as not installed.",
    "Finché questo file non viene riparato o rimosso, ogni gioco risulta non installato.",
    "Solange diese Datei nicht repariert oder entfernt ist, erscheint jedes Spiel als nicht installiert.",
    "Mientras este archivo no se repare o elimine, todos los juegos aparecen como no instalados.",
  ),
  detailsUnavailable: row(
    "Les détails de ce jeu n’ont pas pu être chargés.",
    "This game’s details could not be loaded.",
    "Non è stato possibile caricare i dettagli di questo gioco.",
    "Die Details dieses Spiels konnten nicht geladen werden.",
    "No se pudieron cargar los detalles de este juego.",
  ),
  // launcher's own additions: status caption, install progress, waiting self-update
  statusTitle: row("Statut", "Status", "Stato", "Status", "Estado"),
  progressDownload: row("Téléchargement", "Downloading", "Download", "Download", "Descarga"),
  progressVerify: row("Vérification", "Verifying", "Verifica", "Prüfung", "Verificación"),
  progressUnpack: row("Décompression", "Unpacking", "Estrazione", "Entpacken", "Descompresión"),
  progressFiles: row("fichiers", "files", "file", "Dateien", "archivos"),
  progressLeft: row("restant", "left", "rimanenti", "verbleibend", "restante"),
  pause: row("Pause", "Pause", "Pausa", "Pause", "Pausa"),
  reconnecting: row(
    "Reconnexion… (tentative {attempt} sur {attempts})",
    "Reconnecting… (attempt {attempt} of {attempts})",
    "Riconnessione… (tentativo {attempt} di {attempts})",
    "Neue Verbindung… (Versuch {attempt} von {attempts})",
    "Reconectando… (intento {attempt} de {attempts})",
  ),
  resume: row("Reprendre", "Resume", "Riprendi", "Fortsetzen", "Reanudar"),
  alreadyDownloaded: row("déjà téléchargés", "already downloaded", "già scaricati", "bereits heruntergeladen", "ya descargados"),
  installPausedFor: row("Installation en pause :", "Installation paused:", "Installazione in pausa:", "Installation angehalten:", "Instalación en pausa:"),
  closeDuringInstall: row(
    "Une installation est en cours. Fermer le launcher ? Le téléchargement reprendra plus tard.",
    "An installation is running. Close the launcher? The download will resume later.",
    "Un’installazione è in corso. Chiudere il launcher? Il download riprenderà più tardi.",
    "Eine Installation läuft. Launcher schließen? Der Download wird später fortgesetzt.",
    "Hay una instalación en curso. ¿Cerrar el launcher? La descarga se reanudará más tarde.",
  ),
  updateWaiting: row(
    "Mise à jour du launcher en attente de la fin de l’installation en cours...",
    "Launcher update waiting for the running installation to finish...",
    "Aggiornamento del launcher in attesa della fine dell’installazione in corso...",
    "Launcher-Update wartet auf das Ende der laufenden Installation...",
    "Actualización del launcher en espera de que termine la instalación en curso...",
  ),
  // launcher's own additions: running games, stop, playtime
  running: row("En cours", "Running", "In esecuzione", "Läuft", "En ejecución"),
  stop: row("Arrêter", "Stop", "Interrompi", "Beenden", "Detener"),
  stopping: row("Arrêt...", "Stopping...", "Arresto...", "Wird beendet...", "Deteniendo..."),
  stopError: row("Arrêt impossible", "Stop failed", "Arresto impossibile", "Beenden fehlgeschlagen", "No se pudo detener"),
  playtime: row("Temps de jeu", "Playtime", "Tempo di gioco", "Spielzeit", "Tiempo de juego"),
  lastPlayed: row("Dernière partie", "Last played", "Ultima partita", "Zuletzt gespielt", "Última partida"),
  // launcher's own additions: file check and repair, sizes
  verifyFiles: row("Vérifier les fichiers", "Verify files", "Verifica i file", "Dateien prüfen", "Verificar archivos"),
  verifying: row("Vérification...", "Verifying...", "Verifica...", "Prüfung...", "Verificando..."),
  verifyingGame: row("Vérification des fichiers de", "Verifying the files of", "Verifica dei file di", "Prüfung der Dateien von", "Verificando los archivos de"),
  verified: row("vérifié", "verified", "verificato", "geprüft", "verificado"),
  verifyError: row("Erreur de vérification", "Verification error", "Errore di verifica", "Prüfungsfehler", "Error de verificación"),
  filesIntact: row("Tous les fichiers sont intacts.", "All files are intact.", "Tutti i file sono integri.", "Alle Dateien sind intakt.", "Todos los archivos están intactos."),
  filesDamaged: row(
    "Fichiers endommagés ou manquants :",
    "Damaged or missing files:",
    "File danneggiati o mancanti:",
    "Beschädigte oder fehlende Dateien:",
    "Archivos dañados o faltantes:",
  ),
  fileMissing: row("manquant", "missing", "mancante", "fehlt", "falta"),
  repair: row("Réparer", "Repair", "Ripara", "Reparieren", "Reparar"),
  repairing: row("Réparation...", "Repairing...", "Riparazione...", "Reparatur...", "Reparando..."),
  repairingGame: row("Réparation de", "Repairing", "Riparazione di", "Reparatur von", "Reparando"),
  repaired: row("réparé", "repaired", "riparato", "repariert", "reparado"),
  repairError: row("Erreur de réparation", "Repair error", "Errore di riparazione", "Reparaturfehler", "Error de reparación"),
  diskSize: row("Taille sur le disque", "Size on disk", "Dimensione su disco", "Größe auf dem Datenträger", "Tamaño en disco"),
  downloadSize: row("Taille du téléchargement", "Download size", "Dimensione del download", "Downloadgröße", "Tamaño de la descarga"),
  // launcher's own additions: what a failure means and what to do next
  errorOfflineTitle: row("Pas de connexion", "No connection", "Nessuna connessione", "Keine Verbindung", "Sin conexión"),
  errorOfflineNext: row(
    "Vérifie ta connexion ; le téléchargement reprendra là où il s’est arrêté.",
    "Check your connection; the download resumes where it stopped.",
    "Controlla la connessione; il download riprenderà da dove si è interrotto.",
    "Prüfe deine Verbindung; der Download wird dort fortgesetzt, wo er unterbrochen wurde.",
    "Comprueba tu conexión; la descarga se reanudará donde se detuvo.",
  ),
  errorServerTitle: row(
    "Le serveur des jeux a répondu par une erreur",
    "The games server answered with an error",
    "Il server dei giochi ha risposto con un errore",
    "Der Spieleserver hat mit einem Fehler geantwortet",
    "El servidor de juegos respondió con un error",
  ),
  errorServerNext: row(
    "Réessaie dans quelques minutes ; le téléchargement reprendra là où il s’est arrêté.",
    "Try again in a few minutes; the download resumes where it stopped.",
    "Riprova tra qualche minuto; il download riprenderà da dove si è interrotto.",
    "Versuche es in ein paar Minuten erneut; der Download wird dort fortgesetzt, wo er unterbrochen wurde.",
    "Vuelve a intentarlo en unos minutos; la descarga se reanudará donde se detuvo.",
  ),
  errorDiskTitle: row("Pas assez d’espace disque", "Not enough disk space", "Spazio su disco insufficiente", "Nicht genug Speicherplatz", "No hay suficiente espacio en disco"),
  errorDiskNext: row(
    "Libère au moins {size} sur le disque des jeux, puis réessaie.",
    "Free at least {size} on the games disk, then try again.",
    "Libera almeno {size} sul disco dei giochi, poi riprova.",
    "Gib mindestens {size} auf dem Laufwerk der Spiele frei und versuche es dann erneut.",
    "Libera al menos {size} en el disco de los juegos y vuelve a intentarlo.",
  ),
  errorDiskNextUnknown: row(
    "Libère de l’espace sur le disque des jeux, puis réessaie.",
    "Free some space on the games disk, then try again.",
    "Libera spazio sul disco dei giochi, poi riprova.",
    "Gib Speicherplatz auf dem Laufwerk der Spiele frei und versuche es dann erneut.",
    "Libera espacio en el disco de los juegos y vuelve a intentarlo.",
  ),
  errorFilesTitle: row(
    "Des fichiers du jeu manquent ou sont endommagés",
    "Game files are missing or damaged",
    "Alcuni file del gioco mancano o sono danneggiati",
    "Spieldateien fehlen oder sind beschädigt",
    "Faltan archivos del juego o están dañados",
  ),
  errorFilesNext: row(
    "Vérifie les fichiers : ceux qui manquent ou sont endommagés seront de nouveau téléchargés.",
    "Verify the files: missing or damaged ones are downloaded again.",
    "Verifica i file: quelli mancanti o danneggiati verranno scaricati di nuovo.",
    "Prüfe die Dateien: fehlende oder beschädigte werden erneut heruntergeladen.",
    "Verifica los archivos: los que falten o estén dañados se descargarán de nuevo.",
  ),
  errorArchiveTitle: row(
    "L’archive du jeu a été refusée",
    "The game’s archive was refused",
    "L’archivio del gioco è stato rifiutato",
    "Das Archiv des Spiels wurde abgelehnt",
    "Se rechazó el archivo del juego",
  ),
  errorArchiveNext: row(
    "Le fichier reçu n’est pas une archive de jeu valide. Réessaie plus tard ; si cela continue, contacte le studio.",
    "The file received is not a valid game archive. Try again later; if it keeps happening, contact the studio.",
    "Il file ricevuto non è un archivio di gioco valido. Riprova più tardi; se continua, contatta lo studio.",
    "Die empfangene Datei ist kein gültiges Spielarchiv. Versuche es später erneut; passiert es weiter, wende dich an das Studio.",
    "El archivo recibido no es un archivo de juego válido. Vuelve a intentarlo más tarde; si sigue pasando, contacta con el estudio.",
  ),
  errorRunningTitle: row("Le jeu est en cours d’exécution", "The game is running", "Il gioco è in esecuzione", "Das Spiel läuft", "El juego está en ejecución"),
  errorRunningNext: row(
    "Ferme le jeu (ou appuie sur Arrêter), puis réessaie.",
    "Close the game (or press Stop), then try again.",
    "Chiudi il gioco (o premi Interrompi), poi riprova.",
    "Schließe das Spiel (oder drücke Beenden) und versuche es dann erneut.",
    "Cierra el juego (o pulsa Detener) y vuelve a intentarlo.",
  ),
  dismiss: row("Fermer", "Dismiss", "Chiudi", "Schließen", "Cerrar"),
  // launcher's own additions: kept downloads and the library's marks
  discardDownload: row("Abandonner le téléchargement", "Discard download", "Scarta il download", "Download verwerfen", "Descartar la descarga"),
  discardConfirm: row(
    "Abandonner les {size} déjà téléchargés ? La prochaine installation repartira de zéro.",
    "Discard the {size} already downloaded? The next install starts from the beginning.",
    "Scartare i {size} già scaricati? La prossima installazione ripartirà da zero.",
    "Die bereits heruntergeladenen {size} verwerfen? Die nächste Installation beginnt von vorn.",
    "¿Descartar los {size} ya descargados? La próxima instalación empezará desde cero.",
  ),
  discardingDownload: row("Abandon du téléchargement de", "Discarding the download of", "Eliminazione del download di", "Verwerfen des Downloads von", "Descartando la descarga de"),
  downloadDiscarded: row("téléchargement abandonné", "download discarded", "download scartato", "Download verworfen", "descarga descartada"),
  discardError: row("Abandon impossible", "Discard failed", "Impossibile scartare", "Verwerfen fehlgeschlagen", "No se pudo descartar"),
  badgeInstalled: row("Installé", "Installed", "Installato", "Installiert", "Instalado"),
  badgeUpdate: row("Mise à jour", "Update", "Aggiornamento", "Update", "Actualización"),
  badgePaused: row("En pause", "Paused", "In pausa", "Pausiert", "En pausa"),
  // launcher's own additions: who it is
  about: row("À propos", "About", "Informazioni", "Über", "Acerca de"),
  aboutLauncher: row("À propos du launcher", "About the launcher", "Informazioni sul launcher", "Über den Launcher", "Acerca del launcher"),
  launcherVersionLabel: row("Version {version}", "Version {version}", "Versione {version}", "Version {version}", "Versión {version}"),
  updatedTo: row("Mis à jour en version {version}", "Updated to {version}", "Aggiornato alla versione {version}", "Aktualisiert auf {version}", "Actualizado a la versión {version}"),
} satisfies Record<string, Row>;

export type TextKey = keyof typeof TABLE;

export const TEXT_KEYS = Object.keys(TABLE) as TextKey[];

/** The entry for `key` in `language`; the key itself when the entry is missing or empty. */
export function translate(language: string, key: string): string {
  const entry = (TABLE as Record<string, Partial<Record<string, string>>>)[key];
  const text = entry?.[language];
  return text ? text : key;
}

/** Puts values into a text's "{name}" places. */
export function fill(template: string, values: Record<string, string | number>): string {
  return template.replace(/\{(\w+)\}/g, (whole, name: string) => (Object.hasOwn(values, name) ? String(values[name]) : whole));
}

export const LANGUAGE_STORAGE_KEY = "launcher_language";
export const DEFAULT_LANGUAGE: LanguageCode = "fr";

export function isLanguageCode(value: unknown): value is LanguageCode {
  return LANGUAGES.some((language) => language.code === value);
}

/** Reads the remembered language; anything unknown means French. */
export function readStoredLanguage(storage: Pick<Storage, "getItem"> | undefined): LanguageCode {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(LANGUAGE_STORAGE_KEY) ?? null;
  } catch {
    // a profile without usable storage still starts, in French
  }
  return isLanguageCode(stored) ? stored : DEFAULT_LANGUAGE;
}

export function storeLanguage(storage: Pick<Storage, "setItem"> | undefined, language: LanguageCode): void {
  try {
    storage?.setItem(LANGUAGE_STORAGE_KEY, language);
  } catch {
    // the choice is then kept for this run only
  }
}
