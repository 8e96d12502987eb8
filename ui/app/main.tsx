// The entry of index.html, the page of the bar ("/"): the bar's code comes with the page.
import { App } from "@/overlay/app";
import { startWindow } from "./start-window";

startWindow({ OverlayBar: App });
