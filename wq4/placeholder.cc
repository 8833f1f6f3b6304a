// Filled by the browser work.
