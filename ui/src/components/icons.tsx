// Small line icons that tell apart buttons whose words read the same in some languages.
const STROKE = { fill: "none", stroke: "currentColor", "stroke-width": 2, "stroke-linecap": "round", "stroke-linejoin": "round" } as const;

export function UpdateIcon() {
  return (
    <svg class="btn-icon" data-icon="update" width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" {...STROKE}>
      <path d="M12 3v12" />
      <path d="M7 10l5 5 5-5" />
      <path d="M4 17v3h16v-3" />
    </svg>
  );
}

export function RefreshIcon() {
  return (
    <svg class="btn-icon" data-icon="refresh" width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" {...STROKE}>
      <path d="M20 11a8 8 0 0 0-14.6-4.5L4 8" />
      <path d="M4 3v5h5" />
      <path d="M4 13a8 8 0 0 0 14.6 4.5L20 16" />
      <path d="M20 21v-5h-5" />
    </svg>
  );
}

export function FolderIcon() {
  return (
    <svg class="btn-icon" data-icon="folder" width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" {...STROKE}>
      <path d="M3 6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />
    </svg>
  );
}

export function CheckIcon() {
  return (
    <svg class="btn-icon" data-icon="check" width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" {...STROKE}>
      <path d="M12 3l8 3v6c0 4.5-3.4 8-8 9-4.6-1-8-4.5-8-9V6z" />
      <path d="M8.5 12l2.5 2.5 4.5-5" />
    </svg>
  );
}
