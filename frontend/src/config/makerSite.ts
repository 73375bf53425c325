// The maker's own web site: links to it are ours and pass the outside-link guard; the login
// screen sends new users there to register or to read how to install the gateway by hand.
export const MAKER_DOMAIN = 'quorvel.com';
export const REGISTER_URL = 'https://quorvel.com/register';
export const INSTALL_GUIDE_URL = 'https://quorvel.com/docs/install-gateway';
