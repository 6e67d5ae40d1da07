// English texts of the interface, keyed by the Chinese text they replace under the "en" locale.
export const english = new Map<string, string>([
  ['命令: ', 'Command: '],
]);
