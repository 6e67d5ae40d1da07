// The repository's test drawings, written by independent programs (tests/fixtures at the top of
// the checkout); the suites read them from there only.
import { fileURLToPath } from 'node:url';

export const FIXTURES = fileURLToPath(new URL('../../../../tests/fixtures/', import.meta.url));
