import { boot } from './boot/boot';

const container = document.getElementById('root');
if (container) boot(container);
