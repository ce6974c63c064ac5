namespace CBase {}
